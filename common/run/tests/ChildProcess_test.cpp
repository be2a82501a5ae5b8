// How the copy programs are started: in a process group of their own, so that only the
// launcher hears a Ctrl-C in its terminal.
#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>

namespace {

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
