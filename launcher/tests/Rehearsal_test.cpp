// The rehearsal of the launcher: ovMigStart --unattended --rehearsal run as a process on the
// sample installation with the real copy programs (and the real updater), and the report
// Probelauf.txt built from the programs' problem lists.
#include "Rehearsal.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>

#include "LauncherTestSupport.h"
#include "RehearsalReport.h"
#include "RehearsalScratch.h"
#include "TextFile.h"
#include "Unattended.h"

using launchertest::ProgramRun;
using launchertest::readFile;
using launchertest::runUnattended;
using launchertest::SampleInstallation;
using launchertest::unattendedEnvironment;
using launchertest::writeFile;

namespace {

std::string shown(const ProgramRun& r) { return (r.out.join('\n') + "\n" + r.err).toStdString(); }

// What the rehearsal must leave as it was: everything of the installation but its own report
// and the lock file that every start of the launcher takes.
QMap<QString, QByteArray> installationChecksums(const QString& root) {
    QMap<QString, QByteArray> sums = FolderChecksums(root);
    sums.remove(kRehearsalFileName);
    sums.remove("ovMigStart.lock");
    return sums;
}

// The files added, removed or changed between two checksum maps.
QStringList changedFiles(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after) {
    QStringList changed;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value()) changed << it.key();
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key())) changed << it.key();
    return changed;
}

// Scratch folders of this installation left in db/ or in the temporary folder.
QStringList scratchFolders(const QString& root) {
    QStringList found;
    for (const QString& place : {QDir(root).filePath("db"), QDir::tempPath()})
        for (const QFileInfo& entry : QDir(place).entryInfoList({"ovProbelauf-*"}, QDir::Dirs)) {
            const QByteArray owner = readFile(entry.absoluteFilePath() + "/Installation");
            if (place != QDir::tempPath() || owner == QDir(root).absolutePath().toUtf8() + "/")
                found << entry.absoluteFilePath();
        }
    return found;
}

QStringList reportLines(const QString& root) {
    const QByteArray bytes = readFile(QDir(root).filePath(kRehearsalFileName));
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "every line ends in CR LF";
    return ReadTextLines(QDir(root).filePath(kRehearsalFileName));
}

// The lines of the report's section (up to the next blank line).
QStringList section(const QStringList& report, const QString& name) {
    const qsizetype at = report.indexOf(name);
    if (at < 0) return {};
    QStringList lines;
    for (qsizetype i = at + 1; i < report.size() && !report[i].isEmpty(); ++i) lines << report[i];
    return lines;
}

void seedTextPrice(const SampleInstallation& inst) {
    auto old = testdb::connectOld(inst.path("db/ov.fdb"));
    testdb::exec(*old, "alter table vorgang_pos alter einzelpreis type varchar(30)");
    const QString pos = testdb::scalar(*old, "select min(pos_id) from vorgang_pos").toString();
    testdb::exec(*old,
                 QString("update vorgang_pos set einzelpreis = '12,50 EUR' where pos_id = %1").arg(pos));
    old->defaultTransaction().commit();
}

void seedBadLogin(const SampleInstallation& inst) {
    auto old = testdb::connectOld(inst.path("db/ov.fdb"));
    testdb::exec(*old, "insert into sys_user (user_id, loginname) values (9001, 'Hans Meier')");
    old->defaultTransaction().commit();
}

// Whether a copy program of the installation still runs (one ends with its killed launcher).
bool scratchFolderInUse(const SampleInstallation& inst) {
    QProcess pgrep;
    pgrep.start("pgrep", {"-f", inst.path("ov")});
    pgrep.waitForFinished();
    return pgrep.exitCode() == 0;
}

// ovMigStart --unattended with args, the environment added to the tests' own, and a shell
// prefix (limits) before the program.
ProgramRun runLimited(const QString& root, const QStringList& args, const QMap<QString, QString>& extra,
                      const QString& shellPrefix = {}, const QString& execPrefix = {}) {
    QTemporaryDir socketDir;
    QProcessEnvironment env = unattendedEnvironment(socketDir);
    for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
    QProcess p;
    p.setProcessEnvironment(env);
    QStringList quoted;
    for (const QString& arg : QStringList{QDir(root).filePath("ovMigStart")} + args)
        quoted << "'" + arg + "'";
    p.start("/bin/sh", {"-c", shellPrefix + " exec " + execPrefix + " " + quoted.join(' ')});
    return launchertest::finishedRun(p);
}

// What a rehearsal must never say: it migrates nothing.
void saysNothingOfAMigration(const ProgramRun& r) {
    const QString all = r.out.join('\n') + "\n" + r.err;
    for (const char* text :
         {"% kopiert", "erfolgreich durchgeführt", "Alle Daten wurden vollständig übernommen"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(text))) << text << "\n" << all.toStdString();
}

// A Probelauf.txt of an earlier rehearsal that found nothing.
void plantCleanReport(const SampleInstallation& inst) {
    writeFile(inst.path(kRehearsalFileName), ("Probelauf\r\n\r\n" + kRehearsalClean + "\r\n").toLatin1());
}

bool sampleWithPrograms() {
    return SampleInstallation::available("ovImgCopy") && SampleInstallation::available("ovDataCopy") &&
           SampleInstallation::available("ovMigStart");
}

}  // namespace

TEST(RehearsalOptions, OnlyWithUnattended) {
    const auto options = ParseUnattended({"--unattended", "--rehearsal", "--images", "6"});
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(options->rehearsal);
    EXPECT_EQ(options->imageOption, 1);
    EXPECT_FALSE(ParseUnattended({"--unattended"})->rehearsal);
    EXPECT_THROW(ParseUnattended({"--rehearsal"}), std::invalid_argument);
    if (!SampleInstallation::available("ovMigStart")) return;
    // The program's answer: a usage error, before anything of the folder is looked at.
    testdb::Folder dir;
    QFile::copy(QDir(binDir()).filePath("ovMigStart"), dir.path("ovMigStart"));
    const ProgramRun r = runUnattended(dir.path(), {"--rehearsal"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err,
              "ovMigStart: die Option --rehearsal gilt nur zusammen mit --unattended\n"
              "Hilfe: ovMigStart --help\n");
}

// The report from the lists alone: sections in the order of a run, a program without a list
// is a problem of its own, a section no program got to is not "keine Probleme", the estimate
// from the longer copy plus the update only when every program ran to its end, and paths of
// the scratch folder named as the installation's.
TEST(RehearsalReport, LinesFromTheLists) {
    testdb::Folder scratch;
    const QString folder = scratch.path() + "/";
    const QStringList dataSections{kSectionTableCopy, kSectionConversions, kSectionScripts,
                                   kSectionForeignKeys, kSectionCheck};
    const QStringList imageSections{kSectionImages, kSectionCheck};
    const auto writeList = [&](const QString& name, const QList<QPair<QString, QString>>& problems,
                               const QStringList& reached) {
        ProblemList list;
        list.startPhase("Phase");
        for (const QString& section : reached) list.reach(section);
        for (const auto& [where, text] : problems) list.add(where, text);
        list.write(folder + name);
    };
    const QString notChecked = "nicht erreicht, nicht geprüft";
    const QString noEstimate =
        "Voraussichtliche Dauer der Migration: nicht bestimmbar, da nicht jedes Programm bis zu seinem Ende "
        "lief";
    const struct {
        const char* name;
        bool update;
        bool cancelled;
        bool started;
        QStringList preparation;
        QList<QPair<QString, QString>> data;
        QStringList dataReached;  // nullopt-like: no list when it holds "-"
        bool images;
        QStringList expected;  // in this order among the report's lines
        QStringList absent;
        QString last;
    } cases[] = {
        {"clean",
         false,
         false,
         true,
         {},
         {},
         dataSections,
         true,
         {"Tabellenkopie", "keine Probleme", "Prüfung", "keine Probleme", "Dauer",
          "Voraussichtliche Dauer der Migration: weniger als eine Minute"},
         {notChecked, noEstimate},
         kRehearsalClean},
        {"problems of the data copy",
         false,
         false,
         true,
         {},
         {{kSectionConversions, "Benutzer A"},
          {kSectionTableCopy, "Wert B"},
          {kSectionConversions, "Benutzer C"}},
         dataSections,
         true,
         {"Tabellenkopie", "Wert B", "Konvertierungen", "Benutzer A", "Benutzer C"},
         {notChecked},
         RehearsalProblemsLine(3)},
        {"image copy without a list",
         false,
         true,
         true,
         {},
         {},
         dataSections,
         false,
         {"Der Probelauf wurde abgebrochen.", "Datenbanken",
          "ovImgCopy hat keine Problemliste hinterlassen: das Programm wurde nicht bis zu seinem Ende "
          "ausgeführt (Fehler, Abbruch oder beendet)",
          "Bilder", notChecked, "Prüfung", "Orvanto Bilderdatenbank: " + notChecked,
          "Orvanto Bilderdatenbank: nicht gemessen", noEstimate},
         {"Voraussichtliche Dauer der Migration: weniger als eine Minute"},
         RehearsalProblemsLine(1)},
        {"data copy stopped in its conversions",
         false,
         false,
         true,
         {},
         {{kSectionConversions, "Benutzer abgebrochen: Verbindung verloren"}},
         {kSectionTableCopy, kSectionConversions},
         true,
         {"Tabellenkopie", "keine Probleme", "Konvertierungen", "Benutzer abgebrochen: Verbindung verloren",
          "Schema-Skripte", notChecked, "Fremdschlüssel", notChecked, "Prüfung",
          "Orvanto Datenbank: " + notChecked, "Orvanto Datenbank: 0,", noEstimate},
         {},
         RehearsalProblemsLine(1)},
        {"update rehearsed without its list",
         true,
         false,
         true,
         {},
         {},
         dataSections,
         true,
         {"Strukturaktualisierung", "Datenbanken", "ovDBUpdate hat keine Problemliste hinterlassen",
          "Strukturaktualisierung: nicht gemessen", noEstimate},
         {},
         RehearsalProblemsLine(1)},
        {"ended before its programs ran",
         false,
         false,
         false,
         {"Zu wenig Platz für den Probelauf: im Ordner /inst/db/ sind nur noch 1 MB frei"},
         {},
         {"-"},
         false,
         {"Ablauf des Probelaufs", "Zu wenig Platz für den Probelauf: im Ordner /inst/db/", "Datenbanken",
          notChecked, "Tabellenkopie", notChecked, "Orvanto Datenbank: nicht gemessen", noEstimate},
         {"keine Probleme", "hat keine Problemliste hinterlassen"},
         RehearsalProblemsLine(1)},
        {"a path in the scratch folder",
         false,
         false,
         true,
         {},
         {{kSectionDatabases, "Die alte Datenbank " + folder + "db/ov.fdb kann nicht geöffnet werden"}},
         dataSections,
         true,
         {"Die alte Datenbank /inst/db/ov.fdb kann nicht geöffnet werden"},
         {folder},
         RehearsalProblemsLine(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : {kProblemFileData, kProblemFileImages, kProblemFileUpdate})
            QFile::remove(folder + name);
        if (c.dataReached != QStringList{"-"}) writeList(kProblemFileData, c.data, c.dataReached);
        if (c.images) writeList(kProblemFileImages, {}, imageSections);
        RehearsalLists lists = ReadRehearsalLists(folder, "/inst/", c.update, c.cancelled);
        lists.programsStarted = c.started;
        lists.preparation = c.preparation;
        const QStringList lines = RehearsalLines("/inst/", lists, QDateTime(QDate(2026, 3, 1), QTime(9, 5)));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], "Probelauf der Migration der Orvanto Datenbanken");
        EXPECT_EQ(lines[2], "Alte Datenbank: /inst/db/ov.fdb (nicht vorhanden)");
        qsizetype at = 0;
        for (const QString& want : c.expected) {
            const qsizetype found =
                lines.indexOf(QRegularExpression(QRegularExpression::escape(want) + ".*"), at);
            EXPECT_GE(found, at) << want.toStdString() << "\n" << lines.join('\n').toStdString();
            if (found >= 0) at = found + 1;
        }
        for (const QString& unwanted : c.absent)
            EXPECT_FALSE(lines.join('\n').contains(unwanted)) << unwanted.toStdString() << "\n"
                                                              << lines.join('\n').toStdString();
        EXPECT_EQ(lines.contains("Strukturaktualisierung"), c.update);
        EXPECT_EQ(lines.last(), c.last);
    }
}

TEST(RehearsalReport, EstimatedDuration) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "weniger als eine Minute"},
                 {59.9, "weniger als eine Minute"},
                 {60, "etwa 1 Minute"},
                 {61, "etwa 2 Minuten"},
                 {3600, "etwa 60 Minuten"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(EstimatedDurationText(c.seconds), c.text);
    }
}

// A clean installation: no problem, exit 0, nothing of the installation changed, no scratch
// folder left, and the real migration right after it succeeds.
TEST(UnattendedRehearsal, CleanInstallationThenTheRealMigration) {
    if (!sampleWithPrograms()) GTEST_SKIP() << "the programs are not built";
    SampleInstallation inst;
    const auto before = installationChecksums(inst.root());
    const ProgramRun r = runUnattended(inst.root(), {"--unattended", "--rehearsal", "--images", "12"});
    EXPECT_EQ(r.exitCode, 0) << shown(r);
    ASSERT_FALSE(r.out.isEmpty());
    EXPECT_EQ(r.out.last(), kRehearsalClean) << shown(r);
    EXPECT_TRUE(r.out.contains("Der Probelauf ist beendet.")) << shown(r);
    // Its room named before anything was copied, its own words for its progress and end.
    EXPECT_EQ(
        r.out
            .filter(QRegularExpression("^Der Probelauf legt seine Kopien der Datenbanken im Ordner /.* an: "
                                       "dort sind .* frei, gebraucht werden voraussichtlich etwa .*\\.$"))
            .size(),
        1)
        << shown(r);
    EXPECT_TRUE(r.out.contains("Orvanto Datenbank: Probelauf: 100 % durchlaufen")) << shown(r);
    EXPECT_TRUE(
        r.out.contains("Orvanto Bilderdatenbank: Der Probelauf der Orvanto Bilderdatenbank ist beendet"))
        << shown(r);
    saysNothingOfAMigration(r);
    const QStringList report = reportLines(inst.root());
    EXPECT_EQ(report.filter(QRegularExpression(".")), r.out.mid(r.out.indexOf(report.first())));
    EXPECT_EQ(section(report, "Tabellenkopie"), QStringList{"keine Probleme"});
    EXPECT_EQ(report.filter(QRegularExpression("^Voraussichtliche Dauer der Migration: ")).size(), 1);
    EXPECT_EQ(
        report.filter(QRegularExpression("^Orvanto Datenbank: \\d+,\\d\\d s \\(.*Tabellenkopie")).size(), 1)
        << report.join('\n').toStdString();
    EXPECT_EQ(changedFiles(before, installationChecksums(inst.root())), QStringList());
    EXPECT_TRUE(scratchFolders(inst.root()).isEmpty())
        << scratchFolders(inst.root()).join('\n').toStdString();

    const ProgramRun real = runUnattended(inst.root(), {"--unattended"});
    EXPECT_EQ(real.exitCode, 0) << shown(real);
    EXPECT_EQ(real.out.last(), "Alle Daten wurden vollständig übernommen");
}

// Problems of both kinds are each listed once under their phase; exit 1; nothing changed.
TEST(UnattendedRehearsal, SeededProblemsAreListed) {
    if (!sampleWithPrograms()) GTEST_SKIP() << "the programs are not built";
    SampleInstallation inst;
    seedTextPrice(inst);
    seedBadLogin(inst);
    const auto before = installationChecksums(inst.root());
    const ProgramRun r = runUnattended(inst.root(), {"--unattended", "--rehearsal"});
    EXPECT_EQ(r.exitCode, 1) << shown(r);
    const QStringList report = reportLines(inst.root());
    EXPECT_EQ(report.last(), RehearsalProblemsLine(2)) << report.join('\n').toStdString();
    EXPECT_EQ(r.out.last(), report.last());
    const QStringList copy = section(report, "Tabellenkopie");
    ASSERT_EQ(copy.size(), 1) << report.join('\n').toStdString();
    for (const char* part : {"Tabelle VORGANG_POS", "Spalte EINZELPREIS", "\"12,50 EUR\""})
        EXPECT_TRUE(copy[0].contains(part)) << copy[0].toStdString();
    const QStringList conversions = section(report, "Konvertierungen");
    ASSERT_EQ(conversions.size(), 1) << report.join('\n').toStdString();
    EXPECT_TRUE(conversions[0].contains("Benutzer \"Hans Meier\" wird nicht angelegt"));
    EXPECT_EQ(changedFiles(before, installationChecksums(inst.root())), QStringList());
    EXPECT_TRUE(scratchFolders(inst.root()).isEmpty());
}

// A structure too old: the update runs on a copy, its failing statement is listed with its
// script and line, the copies migrate from the updated copy, the installation's ov.fdb stays old.
TEST(UnattendedRehearsal, TheStructureUpdateIsRehearsedOnACopy) {
    if (!sampleWithPrograms() || !SampleInstallation::available("ovDBUpdate")) GTEST_SKIP();
    SampleInstallation inst({"--version", "292", "--old-config"});
    QStringList script = ReadTextLines(inst.path("Scripts/ov_upd_292.sql"));
    const qsizetype line = script.indexOf(QRegularExpression("UPDATE KUNDEN.*")) + 1;
    ASSERT_GT(line, 0);
    script.insert(line, "COMMENT ON TABLE GIBT_ES_NICHT IS 'x';");
    writeFile(inst.path("Scripts/ov_upd_292.sql"), (script.join("\r\n") + "\r\n").toLatin1());
    const auto before = installationChecksums(inst.root());
    const ProgramRun r = runUnattended(inst.root(), {"--unattended", "--rehearsal"});
    EXPECT_EQ(r.exitCode, 1) << shown(r);
    const QStringList report = reportLines(inst.root());
    const QStringList update = section(report, "Strukturaktualisierung");
    ASSERT_EQ(update.size(), 1) << report.join('\n').toStdString();
    EXPECT_TRUE(update[0].startsWith(
        QString("ov_upd_292.sql, Zeile %1: COMMENT ON TABLE GIBT_ES_NICHT").arg(line + 1)))
        << update[0].toStdString();
    EXPECT_TRUE(update[0].contains("GIBT_ES_NICHT")) << update[0].toStdString();
    // Only that statement failed: the copies found the structure they need.
    EXPECT_EQ(report.last(), RehearsalProblemsLine(1)) << report.join('\n').toStdString();
    EXPECT_EQ(report.filter(QRegularExpression("^Strukturaktualisierung: \\d+,\\d\\d s")).size(), 1);
    EXPECT_EQ(changedFiles(before, installationChecksums(inst.root())), QStringList());
    EXPECT_FALSE(CheckDBVersion(inst.path("db/ov.fdb")).current);
    EXPECT_TRUE(scratchFolders(inst.root()).isEmpty());
}

// Cancelled (SIGTERM) while the copies run, or killed (SIGKILL) with them: the installation is
// as it was, the scratch folder is gone (after a kill: at the next start), and a real migration
// then succeeds.
TEST(UnattendedRehearsal, CancelledOrKilledChangesNothing) {
    if (!sampleWithPrograms()) GTEST_SKIP() << "the programs are not built";
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        SampleInstallation inst;
        const auto before = installationChecksums(inst.root());
        QTemporaryDir socketDir;
        QProcess p;
        // The image copy is still waiting to begin.
        p.setProcessEnvironment(unattendedEnvironment(socketDir, "60000"));
        p.start(inst.path("ovMigStart"), {"--unattended", "--rehearsal"});
        QByteArray out;
        while (!out.contains("Migration der Orvanto Datenbank gestartet") &&
               p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        ASSERT_EQ(p.state(), QProcess::Running) << out.toStdString();
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(120000));
        out += p.readAllStandardOutput();
        if (signal == SIGTERM) {
            EXPECT_EQ(p.exitCode(), 128 + SIGTERM) << out.toStdString();
            const QStringList report = reportLines(inst.root());
            EXPECT_TRUE(report.contains("Der Probelauf wurde abgebrochen."))
                << report.join('\n').toStdString();
            EXPECT_TRUE(
                report.contains("ovImgCopy hat keine Problemliste hinterlassen: das Programm wurde nicht "
                                "bis zu seinem Ende ausgeführt (Fehler, Abbruch oder beendet)"))
                << report.join('\n').toStdString();
            EXPECT_NE(report.last(), kRehearsalClean);
            // The image copy never began: nothing of it passes for checked or measured.
            EXPECT_EQ(section(report, "Bilder"), QStringList{"nicht erreicht, nicht geprüft"})
                << report.join('\n').toStdString();
            EXPECT_FALSE(section(report, "Prüfung").contains("keine Probleme"))
                << report.join('\n').toStdString();
            EXPECT_TRUE(
                report.contains("Voraussichtliche Dauer der Migration: nicht bestimmbar, da nicht jedes "
                                "Programm bis zu seinem Ende lief"))
                << report.join('\n').toStdString();
            EXPECT_FALSE(QString::fromUtf8(out).contains("% kopiert")) << out.toStdString();
            EXPECT_FALSE(QString::fromUtf8(out).contains("erfolgreich durchgeführt")) << out.toStdString();
            EXPECT_TRUE(scratchFolders(inst.root()).isEmpty());
        } else {
            // The copy programs end with their parent; wait until they are gone.
            for (int i = 0; i < 600 && scratchFolderInUse(inst); ++i) QThread::msleep(100);
            // Left behind until the next start: nothing but the scratch folder is new.
            const QStringList left = scratchFolders(inst.root());
            ASSERT_EQ(left.size(), 1);
            const QString prefix = QDir(inst.root()).relativeFilePath(left[0]) + "/";
            for (const QString& file : changedFiles(before, installationChecksums(inst.root())))
                EXPECT_TRUE(file.startsWith(prefix)) << file.toStdString();
        }
        if (signal == SIGTERM)
            EXPECT_EQ(changedFiles(before, installationChecksums(inst.root())), QStringList());

        const ProgramRun real = runUnattended(inst.root(), {"--unattended"});
        EXPECT_EQ(real.exitCode, 0) << shown(real);
        EXPECT_TRUE(scratchFolders(inst.root()).isEmpty());
    }
}

// Too little room for the copies: named with its folder before anything is copied. Refused, the
// rehearsal still replaces an earlier report; started all the same (--ignore-space), its report
// says so. Either way the list is not clean.
TEST(UnattendedRehearsal, TooLittleRoomIsNamedAndReported) {
    if (!sampleWithPrograms()) GTEST_SKIP() << "the programs are not built";
    const struct {
        const char* name;
        bool ignoreSpace;
        const char* outcome;  // the end of the report's line on the room
    } cases[] = {
        {"refused", false, " Der Probelauf wurde deshalb nicht gestartet."},
        {"started all the same", true, " Der Probelauf wurde trotzdem gestartet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleInstallation inst;
        plantCleanReport(inst);
        const auto before = installationChecksums(inst.root());
        QStringList args{"--unattended", "--rehearsal"};
        if (c.ignoreSpace) args << "--ignore-space";
        // Every folder looks as full as this: the scratch folder would go into db/.
        const ProgramRun r = runLimited(inst.root(), args, {{"OV_FREE_SPACE_BYTES", "1048576"}});
        EXPECT_EQ(r.exitCode, 1) << shown(r);
        const QString place = QDir(inst.root()).absolutePath() + "/db/";
        const QString room =
            "Zu wenig Platz für den Probelauf: im Ordner " + place + " sind nur noch 1 MB frei";
        EXPECT_TRUE((r.out.join('\n') + r.err).contains(room)) << shown(r);
        const QStringList report = reportLines(inst.root());
        const QStringList own = section(report, "Ablauf des Probelaufs");
        ASSERT_EQ(own.size(), 1) << report.join('\n').toStdString();
        EXPECT_TRUE(own[0].startsWith(room)) << own[0].toStdString();
        EXPECT_TRUE(own[0].endsWith(QString::fromUtf8(c.outcome))) << own[0].toStdString();
        EXPECT_NE(report.last(), kRehearsalClean);
        EXPECT_EQ(r.out.last(), report.last());
        if (!c.ignoreSpace) {
            EXPECT_EQ(report.last(), RehearsalProblemsLine(1));
            EXPECT_EQ(section(report, "Tabellenkopie"), QStringList{"nicht erreicht, nicht geprüft"});
        }
        saysNothingOfAMigration(r);
        EXPECT_EQ(changedFiles(before, installationChecksums(inst.root())), QStringList());
        EXPECT_TRUE(scratchFolders(inst.root()).isEmpty());
    }
}

// A report that cannot be written is a problem: exit 1, the error said, and no earlier report
// left to say otherwise. A full disk (a file size limit, so that every write beyond it fails)
// takes the old report away; without the right to write into the installation folder (root
// without the capability that passes over the permission bits) it is emptied; a folder
// standing in its place can be neither replaced nor removed, and the run says that it is not
// this rehearsal's.
TEST(UnattendedRehearsal, AReportThatCannotBeWrittenIsAProblem) {
    if (!sampleWithPrograms()) GTEST_SKIP() << "the programs are not built";
    const QString noOverride = "setpriv --bounding-set -dac_override,-dac_read_search";
    enum class Old { Report, Folder, Nothing };
    const struct {
        const char* name;
        Old old;
        QString shellPrefix;
        QString execPrefix;
        bool readOnlyFolder;
        const char* said;
    } cases[] = {
        {"full disk", Old::Report, "trap '' XFSZ; ulimit -f 1;", "", false, "wurde entfernt"},
        {"no permission", Old::Report, "", noOverride, true, "wurde geleert"},
        {"a folder in its place", Old::Folder, "", "", false, "weder entfernt noch geleert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleInstallation inst;
        if (c.old == Old::Folder) ASSERT_TRUE(QDir().mkpath(inst.path(kRehearsalFileName + "/alt")));
        if (c.old == Old::Report) plantCleanReport(inst);
        if (c.readOnlyFolder) {
            writeFile(inst.path("ovMigStart.lock"), "");
            QFile::setPermissions(inst.root(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
            QProcess probe;
            probe.start("/bin/sh", {"-c", "exec " + c.execPrefix + " touch " + inst.path("probe")});
            probe.waitForFinished();
            if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
                QFile::remove(inst.path("probe"));
                QFile::setPermissions(inst.root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                GTEST_SKIP() << "a read-only folder does not keep this user from writing";
            }
        }
        const ProgramRun r =
            runLimited(inst.root(), {"--unattended", "--rehearsal"}, {}, c.shellPrefix, c.execPrefix);
        if (c.readOnlyFolder)
            QFile::setPermissions(inst.root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(r.exitCode, 1) << shown(r);
        EXPECT_TRUE(r.err.contains("kann nicht geschrieben werden")) << shown(r);
        EXPECT_TRUE(r.err.contains(c.said)) << shown(r);
        ASSERT_FALSE(r.out.isEmpty());
        EXPECT_NE(r.out.last(), kRehearsalClean) << shown(r);
        // The printed report names the failure among its problems.
        EXPECT_EQ(r.out.filter(QRegularExpression("Probelauf.txt kann nicht geschrieben werden")).size(), 1)
            << shown(r);
        const QFileInfo left(inst.path(kRehearsalFileName));
        if (c.old == Old::Folder)
            EXPECT_TRUE(left.isDir());
        else if (c.readOnlyFolder)
            EXPECT_EQ(left.size(), 0);  // emptied: it says nothing any more
        else
            EXPECT_FALSE(left.exists());
        EXPECT_TRUE(scratchFolders(inst.root()).isEmpty());
    }
}
