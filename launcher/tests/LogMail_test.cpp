// The support mail through a recording stand-in for the mail command.
#include "LogMail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSignalSpy>
#include <csignal>
#include <functional>

#include "LauncherTestSupport.h"
#include "Platform.h"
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
    EXPECT_TRUE(SupportMailFiles(inst).isEmpty());
    writeFile(inst + "ovImage.log", "b");
    EXPECT_EQ(SupportMailFiles(inst), QStringList{inst + "ovImage.log"});
    writeFile(inst + "ovData.log", "d");
    writeFile(inst + "Pruefbericht.txt", "p");
    writeFile(inst + "Probelauf.txt", "r");
    const QStringList all{inst + "ovData.log", inst + "ovImage.log", inst + "Pruefbericht.txt"};
    EXPECT_EQ(SupportMailFiles(inst), all);
    // After a rehearsal whose own logs are lost, only its Probelauf.txt.
    EXPECT_EQ(SupportMailFiles(inst, QString()), QStringList{inst + "Probelauf.txt"});
    EXPECT_EQ(SupportMailCommand({"/a/ovData.log", "/a/ovImage.log"}, "xdg-email", "s@x.de").arguments,
              QStringList({"--subject", "Support", "--attach", "/a/ovData.log", "--attach", "/a/ovImage.log",
                           "s@x.de"}));
    EXPECT_EQ(SupportMailCommand({}, "xdg-email", "s@x.de").program, "xdg-email");
}

// The attachments the stand-in received: each path after --attach.
QStringList attached(const QString& args) {
    QStringList paths;
    const QStringList lines = args.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == "--attach") paths << lines[i + 1];
    return paths;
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
        const QString folder = c.files.isEmpty() ? QString() : logs;
        EXPECT_EQ(SupportMailFiles(inst, folder), c.attached);
    }
}

TEST_F(Mail, HandsTheMailToTheMailCommand) {
    writeFile(inst + "ovData.log", "daten");
    LogMail mail(inst);
    QSignalSpy failed(&mail, &LogMail::failed);
    mail.send();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(dir.path("mailer.args")); }));
    ASSERT_TRUE(waitFor([&] { return readFile(dir.path("mailer.args")).endsWith("hilfe@example.org\n"); }));
    const QString args = QString::fromUtf8(readFile(dir.path("mailer.args")));
    EXPECT_TRUE(args.startsWith("--subject\nSupport\n--attach\n")) << args.toStdString();
    const QStringList paths = attached(args);
    ASSERT_EQ(paths.size(), 1) << args.toStdString();
    // a copy of what was read, in a folder of the user's that nobody else may enter
    EXPECT_TRUE(paths[0].endsWith("/ovData.log"));
    EXPECT_FALSE(paths[0].startsWith(inst));
    EXPECT_EQ(readFile(paths[0]), "daten");
    EXPECT_EQ(Platform::filePermissions(paths[0]), 0600);
    EXPECT_TRUE(
        Platform::privateFolderOfThisUser(QFileInfo(QFileInfo(paths[0]).absolutePath()).absolutePath()));
    // a clean end is no failure
    EXPECT_TRUE(waitFor([&] { return mail.running() == 0; }));
    EXPECT_EQ(failed.count(), 0);
}

// Each log is opened without following a link, and what was read is what goes out: a link
// or a FIFO at a log's name is not attached (and named), a file changed after the send
// leaves the mail's copy as it was.
TEST_F(Mail, AttachesWhatWasReadAndNoLink) {
    testdb::Folder elsewhere;
    const QString secret = elsewhere.path() + "/geheim.txt";
    writeFile(secret, "geheim");
    const struct {
        const char* name;
        std::function<void(const QString&)> plant;  // puts something at ovData.log
        bool attached;
    } cases[] = {
        {"a regular file", [](const QString& p) { writeFile(p, "daten"); }, true},
        {"a link to another file", [&](const QString& p) { QFile::link(secret, p); }, false},
        {"a link to nowhere", [&](const QString& p) { QFile::link(secret + ".fehlt", p); }, false},
        {"a FIFO", [](const QString& p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir.path("mailer.args"));
        QFile::remove(inst + "ovData.log");
        c.plant(inst + "ovData.log");
        writeFile(inst + "ovImage.log", "bilder");
        LogMail mail(inst);
        QSignalSpy failed(&mail, &LogMail::failed);
        mail.send();
        writeFile(inst + "ovImage.log", "später geändert");
        ASSERT_TRUE(
            waitFor([&] { return readFile(dir.path("mailer.args")).endsWith("hilfe@example.org\n"); }));
        const QStringList paths = attached(QString::fromUtf8(readFile(dir.path("mailer.args"))));
        ASSERT_EQ(paths.size(), c.attached ? 2 : 1);
        EXPECT_EQ(readFile(paths.last()), "bilder");
        if (c.attached) EXPECT_EQ(readFile(paths.first()), "daten");
        for (const QString& path : paths) EXPECT_NE(readFile(path), "geheim");
        ASSERT_TRUE(waitFor([&] { return mail.running() == 0; }));
        if (c.attached) {
            EXPECT_EQ(failed.count(), 0);
        } else {
            ASSERT_EQ(failed.count(), 1);
            EXPECT_TRUE(failed.at(0).at(0).toString().contains(inst + "ovData.log wird nicht angehängt"))
                << failed.at(0).at(0).toString().toStdString();
        }
    }
    EXPECT_EQ(readFile(secret), "geheim");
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
