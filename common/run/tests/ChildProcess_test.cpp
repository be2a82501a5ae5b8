// How the copy programs are started: the environment they get, and a process group of their
// own, so that only the launcher hears a Ctrl-C in its terminal.
#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <memory>
#include <vector>

namespace {

// Sets a variable for the life of the object, then takes it away again.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const QByteArray& value) : m_name(name) { qputenv(name, value); }
    ~EnvironmentValue() { qunsetenv(m_name); }

private:
    const char* m_name;
};

TEST(SuiteChildEnvironment, OnlyTheSocketAndTheTimingHooksOfTheSuitePassOn) {
    const struct {
        const char* name;
        bool passedOn;
    } cases[] = {
        {"OV_REHEARSAL_DIR", false},     {"OV_FREE_SPACE_BYTES", false}, {"OV_KEEP_TEST_DIRS", false},
        {"OV_TEST_ACK_LIMIT_MS", false}, {"OV_SOMETHING_NEW", false},    {"OV_MIGMSG_SOCKET", true},
        {"OV_IMGCOPY_DELAY_MS", true},   {"OV_PHASE_TIMES", true},       {"OV_DSQL_INSERTS", true},
        {"OVX_NOT_OURS", true},          {"LANG_OV_TEST", true},
    };
    std::vector<std::unique_ptr<EnvironmentValue>> set;
    for (const auto& c : cases) set.push_back(std::make_unique<EnvironmentValue>(c.name, "/tmp/x"));
    const QProcessEnvironment env = SuiteChildEnvironment();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(env.contains(c.name), c.passedOn);
        if (c.passedOn) EXPECT_EQ(env.value(c.name), "/tmp/x");
    }
    EXPECT_EQ(env.value("PATH"), qEnvironmentVariable("PATH"));
}

// The process group is the fifth field of /proc/<pid>/stat, after the name in parentheses.
qint64 processGroup(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(2).toLongLong();
}

TEST(EndWithParent, TheChildLeadsAProcessGroupOfItsOwn) {
    QProcess child;
    EndWithParent(child);
    child.start("/bin/sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_EQ(processGroup(child.processId()), child.processId());
    EXPECT_NE(processGroup(child.processId()), ::getpgrp());
    child.kill();
    child.waitForFinished();
}

}  // namespace
