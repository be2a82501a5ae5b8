// ovMigStart --unattended, run as a process on the sample installation.
#include "Unattended.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <functional>

#include "CheckReport.h"
#include "LauncherTestSupport.h"
#include "StartupCheck.h"
#include "TestDb.h"
#include "TextFile.h"

using launchertest::ProgramRun;
using launchertest::runUnattended;
using launchertest::SampleInstallation;
using launchertest::writeFile;

namespace {

// ovMigStart --unattended on inst with a progress socket in socketDir, its image copy waiting
// ten minutes before it starts: the run is still going when the test acts on it.
void startWithImagesWaiting(QProcess& p, const SampleInstallation& inst, const QTemporaryDir& socketDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OV_MIGMSG_SOCKET", socketDir.filePath("launcher.sock"));
    env.insert("OV_IMGCOPY_DELAY_MS", "600000");
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(inst.path("ovMigStart"), {"--unattended"});
}

}  // namespace

TEST(ParseUnattended, Arguments) {
    const struct {
        QStringList args;
        bool unattended;
        int option;
    } cases[] = {
        {{}, false, -1},
        {{"--unattended"}, true, -1},
        {{"--unattended", "--images", "all"}, true, -1},
        {{"--unattended", "--images", "3"}, true, 0},
        {{"--images=6", "--unattended"}, true, 1},
        {{"--unattended", "--images", "12"}, true, 2},
        {{"--ignore-space", "--unattended"}, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto options = ParseUnattended(c.args);
        ASSERT_EQ(options.has_value(), c.unattended);
        if (options) {
            EXPECT_EQ(options->imageOption, c.option);
        }
    }
    for (const QStringList& bad :
         {QStringList{"--unattended", "--images"}, QStringList{"--unattended", "--images", "9"},
          QStringList{"--unattended", "--fast"},
          // the window's misuse of the options of the unattended mode
          QStringList{"--images", "3"}, QStringList{"--images=6"}, QStringList{"--ignore-space"}}) {
        SCOPED_TRACE(bad.join(' ').toStdString());
        EXPECT_THROW(ParseUnattended(bad), std::invalid_argument);
    }
}

TEST(Unattended, WholeMigrationWithProgressOfBothPrograms) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    SampleInstallation inst;
    QElapsedTimer clock;
    clock.start();
    // A disk that looks too small does not stop a run told to ignore it.
    qputenv("OV_FREE_SPACE_BYTES", "1048576");
    const ProgramRun r = runUnattended(inst.root(), {"--unattended", "--images", "12", "--ignore-space"});
    qunsetenv("OV_FREE_SPACE_BYTES");
    const qint64 elapsedMs = clock.elapsed();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.join('\n').toStdString()
                             << ReadTextLines(inst.path("ovData.log")).join('\n').toStdString();
    ASSERT_FALSE(r.out.filter("Die Migration startet trotzdem (--ignore-space).").isEmpty())
        << r.out.join('\n').toStdString();
    EXPECT_TRUE(r.out.filter("Die Migration startet trotzdem")[0].startsWith(
        "Auf dem Datenträger der Installation sind nur noch 1 MB frei"));
    // A percentage line per program as soon as it reports, then at most one every 10 seconds,
    // and 100 % once, as the program's last line before its success.
    for (const QString& title : {QString("Orvanto Datenbank: "), QString("Orvanto Bilderdatenbank: ")}) {
        SCOPED_TRACE(title.toStdString());
        static const QRegularExpression form(
            "^\\d{1,3} % kopiert(, noch (etwa \\d+ Minuten?|weniger als eine Minute))?$");
        QStringList lines;
        for (const QString& line : r.out)
            if (line.startsWith(title) && form.match(line.mid(title.size())).hasMatch()) lines << line;
        ASSERT_FALSE(lines.isEmpty()) << r.out.join('\n').toStdString();
        EXPECT_EQ(lines.first(), title + "0 % kopiert");
        EXPECT_LE(lines.size(), 2 + elapsedMs / 10000) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.filter(" 100 % ").size(), 1) << lines.join('\n').toStdString();
        const QStringList program = r.out.filter(QRegularExpression("^" + title));
        ASSERT_GE(program.size(), 2);
        EXPECT_EQ(program[program.size() - 2], title + "100 % kopiert") << program.join('\n').toStdString();
        EXPECT_TRUE(program.last().endsWith(" wurde erfolgreich durchgeführt"))
            << program.last().toStdString();
    }
    EXPECT_TRUE(r.out.contains("Orvanto Datenbank: Migration der Orvanto Datenbank gestartet"));
    EXPECT_TRUE(r.out.contains("Orvanto Bilderdatenbank: Migration der Orvanto Bilderdatenbank gestartet"));
    EXPECT_TRUE(r.out.contains(
        "Orvanto Datenbank: Die Migration der Orvanto Datenbank wurde erfolgreich durchgeführt"));
    EXPECT_TRUE(r.out.contains(
        "Orvanto Bilderdatenbank: Die Migration der Orvanto Bilderdatenbank wurde erfolgreich durchgeführt"));
    // The summary, the logs, then the report's lines (blank lines left out here).
    const qsizetype logs = r.out.indexOf("Logdatei Orvanto Bilderdatenbank: " + inst.path("ovImage.log"));
    ASSERT_GE(logs, 2) << r.out.join('\n').toStdString();
    EXPECT_EQ(r.out[logs - 2], "Die Migration der Orvanto Datenbanken wurde erfolgreich durchgeführt");
    EXPECT_EQ(r.out[logs - 1], "Logdatei Orvanto Datenbank: " + inst.path("ovData.log"));
    const QStringList report = r.out.mid(logs + 1);
    EXPECT_EQ(report, ReadTextLines(inst.path("Pruefbericht.txt")).filter(QRegularExpression(".")));
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ(report.first(), "Prüfbericht der Migration der Orvanto Datenbanken");
    EXPECT_EQ(report.last(), kReportComplete);
    const QStringList tables = report.filter(QRegularExpression("^Tabelle "));
    EXPECT_FALSE(tables.isEmpty());
    for (const QString& table : tables) EXPECT_TRUE(table.endsWith(", gleich")) << table.toStdString();
    EXPECT_EQ(report.filter(QRegularExpression("^Bilder: .*, gleich$")).size(), 1);
    for (const QString& line : r.out.mid(0, logs - 2))
        EXPECT_TRUE(line.startsWith("Orvanto Datenbank: ") || line.startsWith("Orvanto Bilderdatenbank: ") ||
                    line.startsWith("Auf dem Datenträger"))
            << line.toStdString();
    EXPECT_EQ(QFileInfo(inst.path("store.dat")).size(), 32 + 5 * 17);  // 12 months in the sample
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

TEST(Unattended, TooLittleSpaceIsRefusedBeforeAnythingStarts) {
    SampleInstallation inst;
    qputenv("OV_FREE_SPACE_BYTES", "1048576");
    const ProgramRun r = runUnattended(inst.root(), {"--unattended"});
    qunsetenv("OV_FREE_SPACE_BYTES");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.startsWith("Fehler: Auf dem Datenträger der Installation sind nur noch 1 MB frei; die "
                         "neuen Datenbanken brauchen voraussichtlich etwa "))
        << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(" MB. Die Migration wird nicht gestartet; mit --ignore-space startet sie trotzdem."))
        << r.err.toStdString();
    ASSERT_FALSE(r.out.isEmpty());
    EXPECT_EQ(r.out.last(), "Migration kann nicht gestartet werden");
    EXPECT_FALSE(QFileInfo::exists(inst.path("ovData.log")));
    EXPECT_FALSE(QFileInfo::exists(inst.path("ovImage.log")));
}

TEST(Unattended, AnErrorEndsWithExitCodeOne) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    SampleInstallation inst;
    // Fails the image copy only after the start-up check, which needs the file.
    QFile::rename(inst.path("ovImgCopy"), inst.path("ovImgCopy.real"));
    writeFile(inst.path("ovImgCopy"),
              ("#!/bin/sh\nrm \"$(dirname \"$0\")/db/ov_img.fdb\"\nexec \"$0.real\"\n"), true);
    const ProgramRun r = runUnattended(inst.root(), {"--unattended"});
    EXPECT_EQ(r.exitCode, 1);
    const qsizetype logs = r.out.indexOf("Logdatei Orvanto Bilderdatenbank: " + inst.path("ovImage.log"));
    ASSERT_GE(logs, 2) << r.out.join('\n').toStdString();
    EXPECT_EQ(r.out[logs - 2], "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten");
    EXPECT_FALSE(r.out.contains("Orvanto Bilderdatenbank: 100 % kopiert")) << r.out.join('\n').toStdString();
    // The image copy never got to its check; the data copy may or may not have, before it was stopped.
    EXPECT_NE(r.out.last(), kReportComplete);
}

// A copy that the check finds changed: the report's lines say where, and the exit code is not 0.
TEST(Unattended, ADeviationInTheReportEndsWithExitCodeOne) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    SampleInstallation inst;
    {
        auto empty =
            testdb::connectNew(inst.path("db/empty/ov_img.db"));  // the launcher copies it into place
        testdb::exec(*empty,
                     "create trigger t_images for images before insert as begin "
                     "if (new.image_id = 1203) then new.image = 'anders'; end");
    }
    const ProgramRun r = runUnattended(inst.root(), {"--unattended"});
    EXPECT_EQ(r.exitCode, 1);
    // The image copy's status 3 stops the data copy; the difference decides the last line,
    // and the report says where the images differ and which program was stopped.
    EXPECT_EQ(r.out.last(), kReportDeviations);
    const QStringList images = r.out.filter(QRegularExpression("^Bilder: "));
    ASSERT_EQ(images.size(), 1) << r.out.join('\n').toStdString();
    EXPECT_TRUE(images[0].contains("Bilddaten verschieden")) << images[0].toStdString();
    EXPECT_TRUE(r.out.contains("Die Migration wurde angehalten, weil ovImgCopy einen Fehler gemeldet hat"))
        << r.out.join('\n').toStdString();
    if (!r.out.filter("ovDataCopy wurde nicht bis zu seinem Ende").isEmpty()) {
        EXPECT_EQ(r.out[r.out.size() - 2],
                  "ovDataCopy wurde angehalten und hat seine Prüfung nicht abgeschlossen")
            << r.out.join('\n').toStdString();
    }
    EXPECT_TRUE(r.out.contains("Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"));
}

// How a run ended, told the same by the report's last line, the data log's last lines and the
// exit code: only a run of two programs that both reached their end with every check equal is
// complete; a failure after the check, a cancel or a kill never is.
TEST(Unattended, TheReportTheLogAndTheExitCodeTellTheSameEnd) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    const QString kDataFailed = "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten";
    const QString kDataDone = "Die Migration der Orvanto Datenbank wurde erfolgreich durchgeführt";
    auto changeOld = [](const char* sql) {
        return [sql](const SampleInstallation& inst) {
            auto old = testdb::connectOld(inst.path("db/ov.fdb"));
            testdb::exec(*old, sql);
            old->defaultTransaction().commit();
        };
    };
    const struct {
        const char* name;
        std::function<void(const SampleInstallation&)> prepare;
        int signal;  // sent to the launcher once the data copy's check is written; 0: none
        int exitCode;
        QString reportLast;
        QStringList dataLog;  // lines the data log holds in this order, the last one last
        QString reportLine;   // a line the report must hold
    } cases[] = {
        {"success", {}, 0, 0, kReportComplete, {kDataDone}, "Tabelle LAGER: alt "},
        {"a value that fails the copy",
         changeOld("update lager set vk_preis = 1e20 where lager_nr = 10001"),
         0,
         1,
         kReportIncomplete,
         {"Fehler beim Kopieren der Daten von Tabelle LAGER", "-Spalte VK_PREIS", kDataFailed},
         "Tabelle LAGER: Fehler beim Kopieren, nicht geprüft"},
        {"a script error after the check",
         [](const SampleInstallation& inst) {
             QFile script(inst.path("scripts/ov_index.sql"));
             ASSERT_TRUE(script.open(QIODevice::Append));
             script.write("\r\nCREATE INDEX IX_NICHT_DA ON NICHT_DA (X);\r\n");
         },
         0,
         1,
         kReportIncomplete,
         {"-Unknown columns in index IX_NICHT_DA", kDataFailed},
         "ovDataCopy ist mit einem Fehler beendet worden: "},
        {"a refused login",
         changeOld("insert into sys_user (user_id, loginname) values (99, 'Max Müller')"),
         0,
         1,
         kReportIncomplete,
         {"1 Benutzer wurden nicht angelegt", kDataFailed},
         "ovDataCopy ist mit einem Fehler beendet worden: 1 Benutzer wurden nicht angelegt"},
        {"a value changed between copy and check",
         [](const SampleInstallation& inst) {
             auto empty = testdb::connectNew(inst.path("db/empty/ov.db"));
             testdb::exec(*empty,
                          "create trigger t_lager for lager before insert as begin "
                          "if (new.lager_nr = 10001) then new.anzahl = 99; end");
         },
         0,
         1,
         kReportDeviations,
         {"Prüfung der Tabelle LAGER: Inhalt verschieden in Spalte ANZAHL", kDataFailed},
         "Inhalt verschieden in Spalte ANZAHL"},
        {"a cancel after the check",
         {},
         SIGINT,
         130,
         kReportIncomplete,
         {},
         "Die Migration der Orvanto Datenbanken wurde vom Benutzer abgebrochen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleInstallation inst;
        if (c.prepare) c.prepare(inst);
        ProgramRun r;
        if (c.signal == 0) {
            r = runUnattended(inst.root(), {"--unattended"});
        } else {
            QTemporaryDir socketDir;
            QProcess p;
            startWithImagesWaiting(p, inst, socketDir);
            QElapsedTimer clock;
            clock.start();
            // once the data copy has written its part and built the report with it
            while (!(QFileInfo::exists(inst.path("Pruefbericht-Daten.teil")) &&
                     QFileInfo::exists(inst.path("Pruefbericht.txt"))) &&
                   clock.elapsed() < 120000)
                QThread::msleep(5);
            ::kill(pid_t(p.processId()), c.signal);
            p.waitForFinished(-1);
            r.exitCode = p.exitCode();
            r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        }
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.join('\n').toStdString();
        ASSERT_TRUE(QFileInfo::exists(inst.path("Pruefbericht.txt"))) << r.out.join('\n').toStdString();
        const QStringList report = ReadTextLines(inst.path("Pruefbericht.txt"));
        ASSERT_FALSE(report.isEmpty());
        EXPECT_EQ(report.last(), c.reportLast) << report.join('\n').toStdString();
        if (!c.reportLine.isEmpty())
            EXPECT_FALSE(report.filter(c.reportLine).isEmpty()) << report.join('\n').toStdString();
        EXPECT_EQ(r.out.last(), c.reportLast);  // printed as it stands
        // 100 % only for a data copy that reached its end in success
        EXPECT_EQ(r.out.contains("Orvanto Datenbank: 100 % kopiert"), c.exitCode == 0)
            << r.out.join('\n').toStdString();
        const QStringList log = ReadTextLines(inst.path("ovData.log"));
        qsizetype at = 0;
        for (const QString& line : c.dataLog) {
            const auto found =
                std::find_if(log.begin() + at, log.end(), [&](const QString& l) { return l.contains(line); });
            ASSERT_NE(found, log.end()) << line.toStdString() << "\n" << log.join('\n').toStdString();
            at = found - log.begin() + 1;
        }
        if (!c.dataLog.isEmpty()) EXPECT_EQ(at, log.size()) << log.join('\n').toStdString();
        // the closing line once, or not at all after a cancel
        EXPECT_EQ(log.filter(QRegularExpression("(erfolgreich durchgeführt|Fehler aufgetreten)$")).size(),
                  c.dataLog.isEmpty() ? 0 : 1)
            << log.join('\n').toStdString();
        if (c.name == std::string("a value that fails the copy")) {  // the table, then its error, once each
            EXPECT_EQ(log.filter("Fehler beim Kopieren der Daten von Tabelle LAGER").size(), 1);
            EXPECT_EQ(log.filter("-Spalte VK_PREIS").size(), 1) << log.join('\n').toStdString();
        }
    }
}

// A run that started copying and was cancelled, or whose launcher was killed, at any moment:
// the report exists and ends incomplete with the reason above it, and a cancelled launcher
// prints it; the data log never ends with its success line.
TEST(Unattended, ACancelOrAKilledLauncherAtAnyMomentLeavesTheReportSayingSo) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    const QString kCancelled = "Die Migration der Orvanto Datenbanken wurde vom Benutzer abgebrochen";
    const struct {
        const char* name;
        int afterMs;  // after the copy programs were started; -1: once a table is being copied
        int signal;
        int exitCode;    // -1: killed
        QString reason;  // a line of the report
    } cases[] = {
        {"SIGINT at 0.3 s", 300, SIGINT, 130, kCancelled},
        {"SIGTERM at 1 s", 1000, SIGTERM, 143, kCancelled},
        {"SIGHUP while a table is copied", -1, SIGHUP, 129, kCancelled},
        {"launcher killed at 0.3 s", 300, SIGKILL, -1,
         "ovDataCopy wurde nicht bis zu seinem Ende ausgeführt"},
        {"launcher killed while a table is copied", -1, SIGKILL, -1,
         "ovImgCopy wurde nicht bis zu seinem Ende ausgeführt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleInstallation inst;
        QTemporaryDir socketDir;
        QProcess p;
        startWithImagesWaiting(p, inst, socketDir);
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        // The launcher creates the logs right before it starts the copy programs.
        while (!QFileInfo::exists(inst.path("ovData.log")) && clock.elapsed() < 120000) QThread::msleep(5);
        ASSERT_TRUE(QFileInfo::exists(inst.path("ovData.log")));
        if (c.afterMs >= 0) {
            QThread::msleep(c.afterMs);
        } else {
            while (!out.contains(" wird kopiert...") && clock.elapsed() < 120000) {
                p.waitForReadyRead(50);
                out += p.readAllStandardOutput();
            }
            ASSERT_TRUE(out.contains(" wird kopiert...")) << out.toStdString();
        }
        ::kill(pid_t(p.processId()), c.signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        out += p.readAllStandardOutput();
        const QStringList printed = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, c.exitCode);

        ASSERT_TRUE(QFileInfo::exists(inst.path("Pruefbericht.txt"))) << printed.join('\n').toStdString();
        const QStringList report = ReadTextLines(inst.path("Pruefbericht.txt"));
        ASSERT_GE(report.size(), 2);
        EXPECT_EQ(report.last(), kReportIncomplete) << report.join('\n').toStdString();
        EXPECT_FALSE(report.filter(c.reason).isEmpty()) << report.join('\n').toStdString();
        if (c.signal != SIGKILL) {
            EXPECT_EQ(report[report.size() - 2], kCancelled);
            EXPECT_TRUE(printed.contains(kCancelled)) << printed.join('\n').toStdString();
            ASSERT_FALSE(printed.isEmpty());
            EXPECT_EQ(printed.last(), kReportIncomplete) << printed.join('\n').toStdString();
            EXPECT_TRUE(printed.contains("Prüfbericht der Migration der Orvanto Datenbanken"));
        }
        // The data copy may have finished before the signal (the images wait): then its log
        // says so. Otherwise the report never calls its part ended.
        const QStringList log = ReadTextLines(inst.path("ovData.log"));
        if (log.isEmpty() || !log.last().endsWith("erfolgreich durchgeführt")) {
            EXPECT_FALSE(
                report
                    .filter(QRegularExpression("^ovDataCopy (wurde nicht bis zu seinem Ende ausgeführt|"
                                               "ist mit einem Fehler beendet worden)"))
                    .isEmpty())
                << report.join('\n').toStdString();
        }
    }
}

// A data copy killed after its check: its part was written, but it never reached its end.
TEST(Unattended, AKillAfterTheCheckIsNoCompleteMigration) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    SampleInstallation inst;
    QFile::rename(inst.path("ovDataCopy"), inst.path("ovDataCopy.real"));
    // The killed process gets an engine lock folder of its own: a kill inside the engine may
    // leave that folder's shared mutex held.
    // The program keeps the process the launcher started (exec), so its records count; a
    // watcher beside it kills it as soon as its part of the report is there.
    writeFile(inst.path("ovDataCopy"),
              "#!/bin/sh\n"
              "d=\"$(dirname \"$0\")\"\n"
              "(i=0; while [ ! -f \"$d/Pruefbericht-Daten.teil\" ] && [ $i -lt 20000 ]; do\n"
              "   sleep 0.005; i=$((i+1)); done; kill -9 $$) &\n"
              "mkdir -m 700 -p \"$d/lock-of-the-killed\"\n"
              "FIREBIRD_LOCK=\"$d/lock-of-the-killed\" exec \"$0.real\"\n",
              true);
    const ProgramRun r = runUnattended(inst.root(), {"--unattended"});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_FALSE(r.out.isEmpty());
    EXPECT_EQ(r.out.last(), kReportIncomplete) << r.out.join('\n').toStdString();
    // Killed before or after it rebuilt the report with its part: either way it is named.
    EXPECT_EQ(
        r.out.filter(QRegularExpression("^ovDataCopy wurde nicht bis zu seinem Ende ausgeführt")).size(), 1)
        << r.out.join('\n').toStdString();
    EXPECT_FALSE(r.out.contains("Die Migration der Orvanto Datenbanken wurde erfolgreich durchgeführt"));
}

TEST(Unattended, MissingFilesEndBeforeAnythingStarts) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    SampleInstallation inst;
    QFile::remove(inst.path("scripts/ov_index.sql"));
    const ProgramRun r = runUnattended(inst.root(), {"--unattended"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QStringList({"Datei " + inst.path("scripts/ov_index.sql") + " ist nicht vorhanden.",
                                  "Migration kann nicht gestartet werden"}));
    EXPECT_FALSE(QFileInfo::exists(inst.path("ovData.log")));
}

// Only the version read again after the updater decides; its exit code 0 is not enough.
TEST(Unattended, TooOldStructureRunsTheUpdateFirst) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    const QString outdated =
        "Die Struktur ihrer Datenbank ist nicht auf dem aktuellen Stand. Die Migration kann erst nach "
        "Aktualisierung der Datebank-Struktur durchgeführt werden.";
    const struct {
        const char* name;
        QByteArray updater;
        QStringList lastLines;
    } cases[] = {
        // a stand-in that succeeds without touching the database
        {"exit 0, structure unchanged",
         "#!/bin/sh\necho \"$1\" > \"$0.args\"\nexit 0\n",
         {outdated, "Migration kann nicht gestartet werden"}},
        {"update fails",
         "#!/bin/sh\necho \"$1\" > \"$0.args\"\nexit 1\n",
         {"Beim Datenbankupdate ist ein Fehler aufgetreten. Das Programm wird beendet."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleInstallation inst({"--version", "293"});
        writeFile(inst.path("ovDBUpdate"), c.updater, true);
        const ProgramRun r = runUnattended(inst.root(), {"--unattended"});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_EQ(launchertest::readFile(inst.path("ovDBUpdate.args")),
                  (inst.path("db/ov.fdb") + "\n").toUtf8());
        EXPECT_EQ(r.out.mid(r.out.size() - c.lastLines.size()), c.lastLines)
            << r.out.join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(inst.path("ovData.log")));  // no copy started
    }
}

// The real updater without its settings file ends with 0 and changes nothing.
TEST(Unattended, RealUpdaterThatLeavesTheStructureTooOldStartsNoCopy) {
    if (!SampleInstallation::available("ovImgCopy") || !SampleInstallation::available("ovDBUpdate"))
        GTEST_SKIP() << "ovImgCopy or ovDBUpdate is not built";
    SampleInstallation inst({"--version", "292", "--old-config"});
    QFile::remove(inst.path("dbUpd.Ini"));
    const ProgramRun r = runUnattended(inst.root(), {"--unattended"});
    EXPECT_EQ(r.exitCode, 1) << r.out.join('\n').toStdString() << r.err.toStdString();
    ASSERT_GE(r.out.size(), 2);
    EXPECT_TRUE(
        r.out[r.out.size() - 2].startsWith("Die Struktur ihrer Datenbank ist nicht auf dem aktuellen Stand"));
    EXPECT_EQ(r.out.last(), "Migration kann nicht gestartet werden");
    EXPECT_FALSE(r.out.contains("Die Datenbankstruktur der ov.fdb ist aktualisiert."));
    EXPECT_FALSE(QFileInfo::exists(inst.path("ovData.log")));
    EXPECT_FALSE(CheckDBVersion(inst.path("db/ov.fdb")).current);
}

TEST(Unattended, TooOldStructureWithoutAnUpdaterCannotStart) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    SampleInstallation inst({"--version", "293"});
    QFile::remove(inst.path("ovDBUpdate"));
    const ProgramRun r = runUnattended(inst.root(), {"--unattended"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(inst.path("ovData.log")));
}

TEST(Unattended, RealUpdaterThenTheMigration) {
    if (!SampleInstallation::available("ovImgCopy") || !SampleInstallation::available("ovDBUpdate"))
        GTEST_SKIP() << "ovImgCopy or ovDBUpdate is not built";
    SampleInstallation inst({"--version", "292", "--old-config"}, "mit Leerzeichen");
    EXPECT_FALSE(CheckDBVersion(inst.path("db/ov.fdb")).current);
    const ProgramRun r = runUnattended(inst.root(), {"--unattended", "--images", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.out.join('\n').toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Die Datenbankstruktur der ov.fdb ist aktualisiert."));
    EXPECT_TRUE(CheckDBVersion(inst.path("db/ov.fdb")).current);
}

TEST(Unattended, BadArgumentsShowTheUsage) {
    if (!SampleInstallation::available("ovMigStart")) GTEST_SKIP();
    testdb::Folder dir;
    QFile::copy(QDir(binDir()).filePath("ovMigStart"), dir.path("ovMigStart"));
    const ProgramRun r = runUnattended(dir.path(), {"--unattended", "--images", "24"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              "ovMigStart: --images nimmt all, 3, 6 oder 12, nicht \"24\"\nHilfe: ovMigStart --help\n");
}

// Without a lock folder of the engine handed to it, the launcher makes a private one for the
// run, both copy programs work with that same folder, and it goes at the end. A folder
// handed to it that others could enter is refused by name before anything starts.
TEST(Unattended, EveryProgramOfTheRunUsesOnePrivateEngineLockFolder) {
    if (!SampleInstallation::available("ovImgCopy")) GTEST_SKIP() << "ovImgCopy is not built";
    SampleInstallation inst;
    for (const char* program : {"ovDataCopy", "ovImgCopy"}) {
        QFile::rename(inst.path(program), inst.path(program) + ".real");
        writeFile(inst.path(program),
                  QByteArray("#!/bin/sh\n"
                             "stat -c '%a %u %F' \"$FIREBIRD_LOCK\" > \"$0.lock-seen\"\n"
                             "echo \"$FIREBIRD_LOCK\" >> \"$0.lock-seen\"\n"
                             "exec \"$0.real\"\n"),
                  true);
    }
    QTemporaryDir temp;
    const ProgramRun r = runUnattended(inst.root(), {"--unattended"}, "0", [&](QProcessEnvironment& env) {
        env.remove("FIREBIRD_LOCK");
        env.insert("TMPDIR", temp.path());
    });
    EXPECT_EQ(r.exitCode, 0) << r.out.join('\n').toStdString() << r.err.toStdString();
    const QByteArray data = launchertest::readFile(inst.path("ovDataCopy.lock-seen"));
    const QList<QByteArray> seen = data.trimmed().split('\n');
    ASSERT_EQ(seen.size(), 2) << data.toStdString();
    EXPECT_EQ(seen[0], QByteArray("700 ") + QByteArray::number(::getuid()) + " directory");
    EXPECT_TRUE(seen[1].startsWith(QFile::encodeName(temp.path()) + "/ovFirebird-")) << data.toStdString();
    EXPECT_EQ(launchertest::readFile(inst.path("ovImgCopy.lock-seen")), data);
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(seen[1]))) << "the folder is left after the run";

    testdb::Folder open;
    QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther);
    QFile::remove(inst.path("ovDataCopy.lock-seen"));
    const ProgramRun refused =
        runUnattended(inst.root(), {"--unattended"}, "0",
                      [&](QProcessEnvironment& env) { env.insert("FIREBIRD_LOCK", open.path()); });
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("Der Sperrordner der Datenbank " + open.path() +
                                     " (FIREBIRD_LOCK) hat die Zugriffsrechte 0705 statt 0700"))
        << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(inst.path("ovDataCopy.lock-seen")));
}
