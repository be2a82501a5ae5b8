#include "RehearsalReport.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "AnsiCodec.h"
#include "CheckReport.h"
#include "Platform.h"
#include "PrivateFiles.h"

namespace {

// The sections in the order of a run; a section no program names yet comes after them.
const QString* const kSections[] = {&kSectionUpdate,      &kSectionDatabases, &kSectionTableCopy,
                                    &kSectionConversions, &kSectionScripts,   &kSectionForeignKeys,
                                    &kSectionImages,      &kSectionCheck};

struct Program {
    QString title;
    QString name;
    const std::optional<ProblemListContent>* list;
};

QString timesLine(const QString& title, const ProblemListContent& list) {
    QStringList phases;
    for (const auto& [name, seconds] : list.phases) phases << name + u' ' + ReportSeconds(seconds);
    QString line = QStringLiteral("%1: %2").arg(title, ReportSeconds(list.seconds));
    if (!phases.isEmpty()) line += QStringLiteral(" (") + phases.join(QStringLiteral(", ")) + u')';
    return line;
}

}  // namespace

QString RehearsalProblemsLine(int count) {
    return QStringLiteral("Es wurden %1 Probleme gefunden").arg(count);
}

RehearsalLists ReadRehearsalLists(const QString& scratchFolder, bool updateRehearsed, bool cancelled) {
    RehearsalLists lists;
    lists.updateRehearsed = updateRehearsed;
    lists.cancelled = cancelled;
    if (updateRehearsed) lists.update = ReadProblemList(scratchFolder + kProblemFileUpdate);
    lists.data = ReadProblemList(scratchFolder + kProblemFileData);
    lists.images = ReadProblemList(scratchFolder + kProblemFileImages);
    return lists;
}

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

    std::vector<Program> programs;
    if (lists.updateRehearsed)
        programs.push_back(
            {QStringLiteral("Strukturaktualisierung"), QStringLiteral("ovDBUpdate"), &lists.update});
    programs.push_back({QStringLiteral("Orvanto Datenbank"), QStringLiteral("ovDataCopy"), &lists.data});
    programs.push_back(
        {QStringLiteral("Orvanto Bilderdatenbank"), QStringLiteral("ovImgCopy"), &lists.images});

    // Every problem by its section, in the order the programs found them.
    QStringList sections;
    for (const QString* section : kSections) sections << *section;
    std::vector<std::pair<QString, QString>> problems;
    for (const Program& program : programs) {
        if (!*program.list) {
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
        out << QString() << section;
        int listed = 0;
        for (const auto& [where, text] : problems)
            if (where == section) {
                out << text;
                ++listed;
            }
        if (listed == 0) out << QStringLiteral("keine Probleme");
    }

    out << QString() << QStringLiteral("Dauer");
    double copies = 0;
    double update = 0;
    for (const Program& program : programs) {
        if (!*program.list) {
            out << QStringLiteral("%1: nicht gemessen").arg(program.title);
            continue;
        }
        out << timesLine(program.title, **program.list);
        if (program.list == &lists.update)
            update = (*program.list)->seconds;
        else
            copies = std::max(copies, (*program.list)->seconds);
    }
    out << QStringLiteral("Voraussichtliche Dauer der Migration: %1")
               .arg(EstimatedDurationText(update + copies));

    const int count = int(problems.size());
    out << QString() << (count == 0 ? kRehearsalClean : RehearsalProblemsLine(count));
    return out;
}

void WriteRehearsalReport(const QString& instFolder, const QStringList& lines) {
    Platform::replaceFile(instFolder + kRehearsalFileName,
                          AnsiCodec().encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                          LogFileAccess());
}
