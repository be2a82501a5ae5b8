// The support mail through a recording stand-in for the mail command.
#include "LogMail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QSignalSpy>
#include <csignal>

#include "LauncherTestSupport.h"
#include "Settings.h"

using launchertest::readFile;
using launchertest::waitFor;
using launchertest::writeFile;

namespace {

// Writes one argument per line and ends with the code given in its environment.
const char kRecorder[] =
    "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n"
    "echo \"kein Mailprogramm\" >&2\nexit ${MAIL_EXIT:-0}\n";

class Mail : public ::testing::Test {
protected:
    void SetUp() override {
        launchertest::ensureWidgetsApplication();
        m_previous = Settings::current();
        writeFile(dir.path("mailer"), kRecorder, true);
        Settings s = m_previous;
        s.mailCommand = dir.path("mailer");
        s.supportAddress = "hilfe@example.org";
        Settings::setCurrent(s);
        inst = dir.path("inst/");
        QDir().mkpath(inst);
    }
    void TearDown() override {
        Settings::setCurrent(m_previous);
        qunsetenv("MAIL_EXIT");
    }

    testdb::Folder dir;
    QString inst;
    Settings m_previous;
};

}  // namespace

TEST(SupportMailCommand, AttachesTheLogsThatExist) {
    testdb::Folder dir;
    const QString inst = dir.path() + "/";
    const auto args = [&] { return SupportMailCommand(inst, "xdg-email", "s@x.de").arguments; };
    EXPECT_EQ(args(), QStringList({"--subject", "Support", "s@x.de"}));
    writeFile(inst + "ovImage.log", "b");
    EXPECT_EQ(args(), QStringList({"--subject", "Support", "--attach", inst + "ovImage.log", "s@x.de"}));
    writeFile(inst + "ovData.log", "d");
    EXPECT_EQ(args(), QStringList({"--subject", "Support", "--attach", inst + "ovData.log", "--attach",
                                   inst + "ovImage.log", "s@x.de"}));
    writeFile(inst + "Pruefbericht.txt", "p");
    EXPECT_EQ(args(), QStringList({"--subject", "Support", "--attach", inst + "ovData.log", "--attach",
                                   inst + "ovImage.log", "--attach", inst + "Pruefbericht.txt", "s@x.de"}));
    EXPECT_EQ(SupportMailCommand(inst, "xdg-email", "s@x.de").program, "xdg-email");
}

// After a rehearsal its own files go out, never the installation's logs of an earlier real run.
TEST(SupportMailCommand, AfterARehearsalItsOwnLogs) {
    testdb::Folder dir;
    const QString inst = dir.path("inst/");
    const QString logs = dir.path("probe/");
    for (const char* name : {"ovData.log", "ovImage.log", "Pruefbericht.txt", "Probelauf.txt"})
        writeFile(inst + name, "alt");
    writeFile(logs + "ovData.log", "d");
    const struct {
        const char* name;
        QStringList files;  // in the rehearsal's folder
        QStringList attached;
    } cases[] = {
        {"data log only", {"ovData.log"}, {logs + "ovData.log", inst + "Probelauf.txt"}},
        {"all of them",
         {"ovData.log", "ovImage.log", "Pruefbericht.txt", "dbupd.log"},
         {logs + "ovData.log", logs + "ovImage.log", logs + "Pruefbericht.txt", logs + "dbupd.log",
          inst + "Probelauf.txt"}},
        {"its logs lost", {}, {inst + "Probelauf.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& file : c.files) writeFile(logs + file, "neu");
        QStringList expected{"--subject", "Support"};
        for (const QString& path : c.attached) expected << "--attach" << path;
        expected << "s@x.de";
        const QString folder = c.files.isEmpty() ? QString() : logs;
        EXPECT_EQ(SupportMailCommand(inst, "xdg-email", "s@x.de", folder).arguments, expected);
    }
}

TEST_F(Mail, HandsTheMailToTheMailCommand) {
    writeFile(inst + "ovData.log", "daten");
    LogMail mail(inst);
    QSignalSpy failed(&mail, &LogMail::failed);
    mail.send();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(dir.path("mailer.args")); }));
    const QString want = "--subject\nSupport\n--attach\n" + inst + "ovData.log\nhilfe@example.org\n";
    ASSERT_TRUE(waitFor([&] { return readFile(dir.path("mailer.args")) == want.toUtf8(); }));
    // a clean end is no failure
    EXPECT_TRUE(waitFor([&] { return mail.running() == 0; }));
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(Mail, AFailingMailCommandReportsItsCodeAndText) {
    qputenv("MAIL_EXIT", "3");
    LogMail mail(inst);
    QSignalSpy failed(&mail, &LogMail::failed);
    mail.send();
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    const QString message = failed.at(0).at(0).toString();
    EXPECT_NE(message.indexOf("Fehler 3"), -1) << message.toStdString();
    EXPECT_NE(message.indexOf("kein Mailprogramm"), -1) << message.toStdString();
}

TEST_F(Mail, AMissingMailCommandIsAnError) {
    Settings s = Settings::current();
    s.mailCommand = dir.path("no-such-mailer");
    Settings::setCurrent(s);
    LogMail mail(inst);
    EXPECT_THROW(mail.send(), std::runtime_error);
}

// The mail program is the user's: a launcher that closes neither waits for it nor ends it.
TEST_F(Mail, ALauncherThatClosesDoesNotWaitForTheMailProgram) {
    writeFile(dir.path("mailer"), "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 600\n", true);
    qint64 pid = 0;
    {
        LogMail mail(inst);
        mail.send();
        ASSERT_TRUE(waitFor([&] { return !readFile(dir.path("mailer.pid")).isEmpty(); }));
        pid = readFile(dir.path("mailer.pid")).trimmed().toLongLong();
        EXPECT_EQ(mail.running(), 1);
        // leaving the block destroys the object as the closing window does; waiting would hang here
    }
    ASSERT_GT(pid, 0);
    // still there afterwards, in a session of its own
    EXPECT_EQ(::kill(pid_t(pid), 0), 0);
    EXPECT_EQ(::getsid(pid_t(pid)), pid_t(pid));
    ::kill(pid_t(pid), SIGKILL);
}
