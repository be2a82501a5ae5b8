/*
 * Turns the problem lists a rehearsal's programs leave in the scratch folder into the lines of
 * Probelauf.txt and writes them. ReadRehearsalLists reads up to three lists and rewrites scratch
 * paths into installation paths. RehearsalLines groups every problem by section, marks sections a
 * program never reached, adds durations and an estimate, and ends with the clean line or the
 * problem count. WriteRehearsalReport replaces the file; on failure it removes or empties any
 * older one and throws.
 */
#include "RehearsalReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "AnsiCodec.h"
#include "CheckReport.h"
#include "Platform.h"
#include "PrivateFiles.h"

namespace {

// The sections in the order of a run; a section no program names yet comes after them.
const QString* const kSections[] = {&kSectionPreparation, &kSectionUpdate,      &kSectionDatabases,
                                    &kSectionTableCopy,   &kSectionConversions, &kSectionScripts,
                                    &kSectionForeignKeys, &kSectionImages,      &kSectionCheck};

// One program of the rehearsal. list points into the RehearsalLists passed to RehearsalLines, so
// the lists must outlive the programs built there.
struct Program {
    QString title;
    QString name;
    const std::optional<ProblemListContent>* list;
    QStringList sections;  // where it looks; a section it never got to is not "keine Probleme"
    // It ran to its end: the updater whenever it left a list, a copy once it reached its check.
    bool completed() const {
        if (!*list) return false;
        // The updater counts as completed whenever it left a list; a copy program counts only once
        // its list reached the check section.
        return sections.contains(kSectionUpdate) || (*list)->reached.contains(kSectionCheck);
    }
    bool reached(const QString& section) const {
        // The update section counts as reached whenever the updater's list exists; other sections
        // must be in the list's reached set.
        return *list && (section == kSectionUpdate || (*list)->reached.contains(section));
    }
};

QString timesLine(const Program& program) {
    // Dereferences the list: callers pass only programs that left one. Its output looks like
    // "title: total (phase time, …)", plus the not-ended note.
    const ProblemListContent& list = **program.list;
    QStringList phases;
    for (const auto& [name, seconds] : list.phases) phases << name + u' ' + ReportSeconds(seconds);
    QString line = QStringLiteral("%1: %2").arg(program.title, ReportSeconds(list.seconds));
    if (!phases.isEmpty()) line += QStringLiteral(" (") + phases.join(QStringLiteral(", ")) + u')';
    if (!program.completed()) line += QStringLiteral(", nicht bis zum Ende gelaufen");
    return line;
}

// The problem texts of one list with every path into the scratch folder turned into the
// installation's.
void toInstallationPaths(std::optional<ProblemListContent>& list, const QString& scratch,
                         const QString& inst) {
    if (!list) return;
    // chopped(1) drops the trailing separator, so a bare folder name is rewritten too. With
    // scratch "/t/x/" and inst "/i/", "/t/x/ov.fdb" becomes "/i/ov.fdb" and "/t/x" becomes "/i".
    // The form with the separator goes first.
    const QString bareScratch = scratch.chopped(1);
    const QString bareInst = inst.chopped(1);
    for (auto& entry : list->entries) {
        entry.second.replace(scratch, inst);
        entry.second.replace(bareScratch, bareInst);
    }
}

}  // namespace

QString RehearsalProblemsLine(int count) {
    return QStringLiteral("Es wurden %1 Probleme gefunden").arg(count);
}

RehearsalLists ReadRehearsalLists(const QString& scratchFolder, const QString& instFolder,
                                  bool updateRehearsed, bool cancelled) {
    RehearsalLists lists;
    lists.updateRehearsed = updateRehearsed;
    lists.cancelled = cancelled;
    // The updater's list is read only when the update was rehearsed; otherwise it stays empty.
    if (updateRehearsed) lists.update = ReadProblemList(scratchFolder + kProblemFileUpdate);
    lists.data = ReadProblemList(scratchFolder + kProblemFileData);
    lists.images = ReadProblemList(scratchFolder + kProblemFileImages);
    for (auto* list : {&lists.update, &lists.data, &lists.images})
        toInstallationPaths(*list, scratchFolder, instFolder);
    return lists;
}

// Rounds up: 59 s gives "weniger als eine Minute", 60 s gives "etwa 1 Minute", and 61 s gives
// "etwa 2 Minuten".
QString EstimatedDurationText(double seconds) {
    if (seconds < 60) return QStringLiteral("weniger als eine Minute");
    const qint64 minutes = qint64(std::ceil(seconds / 60));
    return minutes == 1 ? QStringLiteral("etwa 1 Minute") : QStringLiteral("etwa %1 Minuten").arg(minutes);
}

QStringList RehearsalLines(const QString& instFolder, const RehearsalLists& lists, const QDateTime& created) {
    QStringList out =
        ReportHeader(QStringLiteral("Probelauf der Migration der Orvanto Datenbanken"), instFolder, created);
    out << QStringLiteral("Im Probelauf wurde nichts an der Installation verändert.");
    if (lists.cancelled) out << QStringLiteral("Der Probelauf wurde abgebrochen.");

    // The order here, updater, data and images, is the order of the problems and of the duration
    // lines.
    std::vector<Program> programs;
    if (lists.updateRehearsed)
        programs.push_back({QStringLiteral("Strukturaktualisierung"),
                            QStringLiteral("ovDBUpdate"),
                            &lists.update,
                            {kSectionUpdate}});
    programs.push_back(
        {QStringLiteral("Orvanto Datenbank"),
         QStringLiteral("ovDataCopy"),
         &lists.data,
         {kSectionTableCopy, kSectionConversions, kSectionScripts, kSectionForeignKeys, kSectionCheck}});
    programs.push_back({QStringLiteral("Orvanto Bilderdatenbank"),
                        QStringLiteral("ovImgCopy"),
                        &lists.images,
                        {kSectionImages, kSectionCheck}});

    // Every problem by its section, in the order the programs found them.
    QStringList sections;
    // Sections start in run order; a section that appears only in a list is appended where it is
    // first met.
    for (const QString* section : kSections) sections << *section;
    std::vector<std::pair<QString, QString>> problems;
    // Preparation problems go first, so problems.front() is one exactly when any exist, which the
    // section loop relies on.
    for (const QString& text : lists.preparation) problems.emplace_back(kSectionPreparation, text);
    // Ended before its programs ran, for whatever reason: never a clean rehearsal.
    if (!lists.programsStarted && lists.preparation.isEmpty())
        problems.emplace_back(kSectionPreparation,
                              QStringLiteral("Der Probelauf endete, bevor seine Programme gestartet wurden"));
    for (const Program& program : programs) {
        // A missing list becomes a problem only if programs were started; otherwise the launcher's
        // own preparation problem explains it.
        if (!*program.list) {
            // Not started at all: the launcher's own problem says why.
            if (lists.programsStarted)
                problems.emplace_back(
                    kSectionDatabases,
                    QStringLiteral("%1 hat keine Problemliste hinterlassen: das Programm wurde nicht "
                                   "bis zu seinem Ende ausgeführt (Fehler, Abbruch oder beendet)")
                        .arg(program.name));
            continue;
        }
        for (const auto& entry : (*program.list)->entries) {
            problems.push_back(entry);
            if (!sections.contains(entry.first)) sections << entry.first;
        }
    }
    for (const QString& section : sections) {
        if (section == kSectionUpdate && !lists.updateRehearsed) continue;
        // The preparation section appears only when it holds problems.
        if (section == kSectionPreparation &&
            (problems.empty() || problems.front().first != kSectionPreparation))
            continue;
        out << QString() << section;
        int listed = 0;
        for (const auto& [where, text] : problems)
            if (where == section) {
                out << text;
                ++listed;
            }
        QStringList notReached;
        // lookedAt counts the programs that look at this section, and notReached holds those of
        // them that never got there.
        int lookedAt = 0;
        for (const Program& program : programs) {
            if (!program.sections.contains(section)) continue;
            ++lookedAt;
            if (!program.reached(section)) notReached << program.title;
        }
        const QString notChecked = QStringLiteral("nicht erreicht, nicht geprüft");
        // Before any program ran, the databases section says not reached, unless the launcher
        // listed a problem under it.
        if (section == kSectionDatabases && !lists.programsStarted) {
            if (listed == 0) out << notChecked;
        } else if (listed == 0 && notReached.isEmpty()) {
            out << QStringLiteral("keine Probleme");
        } else if (listed == 0 && notReached.size() == lookedAt) {
            out << notChecked;
        } else if (notReached.size() < lookedAt) {
            // Some got there: those that did not are named.
            for (const QString& title : notReached) out << title + QStringLiteral(": ") + notChecked;
        }
    }

    out << QString() << QStringLiteral("Dauer");
    // The two copy programs run side by side, so the estimate takes the longer one and adds the
    // updater's time.
    double copies = 0;
    double update = 0;
    bool measured = true;
    for (const Program& program : programs) {
        // A program without a list is not completed either, so one missing list makes the estimate
        // undeterminable.
        measured = measured && program.completed();
        if (!*program.list) {
            out << QStringLiteral("%1: nicht gemessen").arg(program.title);
            continue;
        }
        out << timesLine(program);
        // The updater is told apart by the address of its list.
        if (program.list == &lists.update)
            update = (*program.list)->seconds;
        else
            copies = std::max(copies, (*program.list)->seconds);
    }
    if (measured)
        out << QStringLiteral("Voraussichtliche Dauer der Migration: %1")
                   .arg(EstimatedDurationText(update + copies));
    else
        out << QStringLiteral(
            "Voraussichtliche Dauer der Migration: nicht bestimmbar, da nicht jedes Programm bis zu seinem "
            "Ende lief");

    // The count includes preparation and synthetic problems; zero gives kRehearsalClean, which
    // Rehearsal::clean compares against.
    const int count = int(problems.size());
    out << QString() << (count == 0 ? kRehearsalClean : RehearsalProblemsLine(count));
    return out;
}

void WriteRehearsalReport(const QString& instFolder, const QStringList& lines) {
    // instFolder is expected to end with a separator, since the name is simply appended.
    const QString path = instFolder + kRehearsalFileName;
    try {
        // Lines are joined with CRLF, a final CRLF is added, and the text is encoded with
        // AnsiCodec.
        Platform::replaceFile(path,
                              AnsiCodec().encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                              LogFileAccess());
        return;
    } catch (const std::exception& e) {
        QString text = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                           .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what()));
        // isSymLink is asked as well because exists follows a link, and a dangling link would
        // report false.
        if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) {
            int error = 0;
            // Removal comes first; if it fails, the file is opened for writing, which by the
            // message empties it. Either way no old report passes for this one.
            if (QFile::remove(path))
                text += QStringLiteral(" Die Probelauf.txt eines früheren Probelaufs wurde entfernt.");
            else if (Platform::openForWriting(path, LogFileAccess(), true, &error).valid())
                text += QStringLiteral(" Die Probelauf.txt eines früheren Probelaufs wurde geleert.");
            else
                text += QStringLiteral(
                    " Die vorhandene Probelauf.txt stammt von einem früheren Probelauf und kann weder "
                    "entfernt "
                    "noch geleert werden: sie gilt nicht für diesen Probelauf.");
        }
        // Always throws, carrying the write error and the fate of the old file in one text.
        throw std::runtime_error(text.toStdString());
    }
}
