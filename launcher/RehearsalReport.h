// Probelauf.txt, what a rehearsal found, in the installation folder: built by the launcher
// from the problem lists its programs left in the scratch folder (the structure update's,
// when it was rehearsed, the data copy's and the image copy's). Like the verification report
// it is written for a person (ANSI code page, CR LF): a header, one section per phase with its
// problems, the times of the rehearsal with the duration they let expect of the real run, and
// as the last line kRehearsalClean or RehearsalProblemsLine(n). A program that left no list
// (failed, cancelled, killed) is a problem of its own; a section that no program got to says
// so instead of "keine Probleme", and without the times of every program to their end there
// is no expected duration. What the launcher itself met (too little room, a scratch folder
// that could not be made) comes first, under its own heading.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "ProblemList.h"

inline const QString kRehearsalFileName = QStringLiteral("Probelauf.txt");
inline const QString kRehearsalClean = QStringLiteral("Keine Probleme gefunden");

// "Es wurden N Probleme gefunden".
QString RehearsalProblemsLine(int count);

// The launcher's own problems of the rehearsal.
inline const QString kSectionPreparation = QStringLiteral("Ablauf des Probelaufs");

struct RehearsalLists {
    bool updateRehearsed = false;
    bool cancelled = false;
    bool programsStarted = true;  // false: the rehearsal ended before its programs ran
    QStringList preparation;      // the launcher's own problems
    std::optional<ProblemListContent> update;
    std::optional<ProblemListContent> data;
    std::optional<ProblemListContent> images;
};

// The lists of scratchFolder (ending with "/"). A path into the scratch folder in a problem
// becomes the same path in instFolder: a technician looks for the installation's files.
RehearsalLists ReadRehearsalLists(const QString& scratchFolder, const QString& instFolder,
                                  bool updateRehearsed, bool cancelled);

// The report's lines; instFolder (ending with "/") names the old databases in the header.
QStringList RehearsalLines(const QString& instFolder, const RehearsalLists& lists, const QDateTime& created);

// How long the real run will take by the rehearsal's times: the update, then the longer of
// the two copies, which run side by side.
QString EstimatedDurationText(double seconds);

// Puts the lines in place of instFolder's Probelauf.txt in one rename. When that fails, an
// earlier Probelauf.txt must not stay to pass for this rehearsal's: it is removed (or, where
// the folder allows no removal, emptied). Throws std::runtime_error saying what happened.
void WriteRehearsalReport(const QString& instFolder, const QStringList& lines);
