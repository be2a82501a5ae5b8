// The verification report Pruefbericht.txt of the installation folder: what each copy
// program found when it compared the data it wrote with the data it read back, written
// like the logs (ANSI code page, CR LF) for a person to read. Its last line is kReportComplete
// or kReportDeviations, or kReportIncomplete.
//
// The two copy programs run at the same time and each knows only its own part. Each writes
// its part into a file of its own, then, holding a lock file, builds the report from the
// parts that are there and puts it in place with one rename. Whoever builds last has seen
// both parts, in whatever order the programs end; a program that never got to write its
// part leaves the line "nicht geprüft" in its section. A part counts only once its program
// has reached its end (EndOfRun writes it once more then, with the outcome): a program that
// failed, was cancelled or was killed makes the report say that the migration is incomplete,
// whatever its check had found before.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

inline const QString kReportFileName = QStringLiteral("Pruefbericht.txt");
inline const QString kReportComplete = QStringLiteral("Alle Daten wurden vollständig übernommen");
inline const QString kReportDeviations = QStringLiteral("Es wurden Abweichungen gefunden");
inline const QString kReportIncomplete = QStringLiteral("Die Migration wurde nicht vollständig durchgeführt");

enum class ReportPart { Data, Images };

// How far the program that wrote a part got.
enum class PartEnd {
    Running,     // not at its end yet: cancelled or killed if nothing follows
    Succeeded,   // ended with success
    Deviations,  // ended in failure because a check found a difference, and for nothing else
    Failed,      // ended in failure
};

// One copy program's section.
struct ReportSection {
    QStringList lines;      // one line per table, or the image line
    double seconds = 0;     // the check's own time
    bool complete = false;  // everything copied was found unchanged
    PartEnd end = PartEnd::Running;
    QString failure;  // with PartEnd::Failed: the program's failure line

    bool operator==(const ReportSection&) const = default;
};

// How long a program waits for the lock file before it gives up writing the report: the
// other program holds it only for the moment it takes to build the report.
inline constexpr int kReportLockLimitMs = 20000;

// instFolder ends with "/". Writes the part, then rebuilds the report. Throws
// std::runtime_error naming the file that could not be written, or the lock file when it
// could not be taken within kReportLockLimitMs.
void WriteReportPart(const QString& instFolder, ReportPart part, const ReportSection& section);

// The parts at hand in instFolder (nullopt: that program wrote none, or it cannot be read).
std::array<std::optional<ReportSection>, 2> ReadReportParts(const QString& instFolder);

// The launcher, before a run: the report and the parts of an earlier run go.
void RemoveReport(const QString& instFolder);

// The launcher, as the copies start and once both copy programs have ended, however the run
// ended: the report from the parts at hand, with notes (why the run ended) above its last
// line. A report exists then even when neither program got to write a part. Throws as
// WriteReportPart does.
void WriteRunEndReport(const QString& instFolder, const QStringList& notes = {});

// The report's lines from the parts at hand (nullopt: that program wrote none). A difference
// a check found decides the last line, also when the other program was stopped or failed.
QStringList ReportLines(const QString& instFolder, const std::array<std::optional<ReportSection>, 2>& parts,
                        const QDateTime& created, const QStringList& notes = {});

// A part file's content and back; a part that cannot be read counts as missing.
QByteArray EncodeReportSection(const ReportSection& section);
std::optional<ReportSection> DecodeReportSection(const QByteArray& bytes);

// The header's line about an old database of instFolder: its path and size.
QString OldDatabaseLine(const QString& instFolder, ReportPart part);
// The opening lines of a report on the installation: its title, when it was made and the two
// old databases it was made of.
QStringList ReportHeader(const QString& title, const QString& instFolder, const QDateTime& created);

// German number forms of the report: "1.234.567", "0,42".
QString ReportNumber(qint64 value);
QString ReportSeconds(double seconds);
