/*
 * Builds the migration's check report from two part files, one per copy program, and keeps it in
 * the installation folder. EncodeReportSection writes a ReportSection as four fixed lines
 * (vollstaendig, sekunden, ende, fehler) followed by its own lines, and DecodeReportSection treats
 * anything else as missing. WriteReportPart replaces its part file and then rebuilds the report.
 * rebuildReport takes the lock file, reads both parts, builds ReportLines under ReportHeader and
 * replaces Pruefbericht.txt in the ANSI code page with CR LF line ends.
 */
#include "CheckReport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "AnsiCodec.h"
#include "Platform.h"
#include "PrivateFiles.h"
#include "Settings.h"

namespace {

// Indexed by int(ReportPart): 0 is Data and 1 is Images.
const QString kTitles[2] = {QStringLiteral("Orvanto Datenbank"), QStringLiteral("Orvanto Bilderdatenbank")};
const char* const kPartFiles[2] = {"Pruefbericht-Daten.teil", "Pruefbericht-Bilder.teil"};
const char* const kOldDatabases[2] = {"db/ov.fdb", "db/ov_img.fdb"};
const char* const kPrograms[2] = {"ovDataCopy", "ovImgCopy"};
// Indexed by int(PartEnd), so the order must stay Running, Succeeded, Deviations, Failed. Encoding
// and decoding both rely on it.
const char* const kEndNames[4] = {"laufend", "erfolgreich", "abweichungen", "fehler"};
const QString kLockFile = QStringLiteral("Pruefbericht.lock");

// The name is appended directly, so instFolder must already end with "/".
QString partPath(const QString& instFolder, int part) { return instFolder + QLatin1String(kPartFiles[part]); }

// A part that is absent, unreadable or rejected by DecodeReportSection becomes nullopt, which
// ReportLines reports as "nicht geprüft".
std::optional<ReportSection> readPart(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return DecodeReportSection(file.readAll());
}

}  // namespace

QString OldDatabaseLine(const QString& instFolder, ReportPart part) {
    const QString path = instFolder + QLatin1String(kOldDatabases[int(part)]);
    const QFileInfo info(path);
    const QString label =
        part == ReportPart::Data ? QStringLiteral("Alte Datenbank") : QStringLiteral("Alte Bilderdatenbank");
    if (!info.exists()) return QStringLiteral("%1: %2 (nicht vorhanden)").arg(label, path);
    // For example: "Alte Datenbank: …db/ov.fdb (1.234.567 Bytes)".
    return QStringLiteral("%1: %2 (%3 Bytes)").arg(label, path, ReportNumber(info.size()));
}

QString ReportNumber(qint64 value) { return QLocale(QLocale::German, QLocale::Germany).toString(value); }

// Without grouping, 0.4219 becomes "0,42 s" and 1234.5 becomes "1234,50 s".
QString ReportSeconds(double seconds) {
    QLocale german(QLocale::German, QLocale::Germany);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(seconds, 'f', 2) + QStringLiteral(" s");
}

QByteArray EncodeReportSection(const ReportSection& section) {
    QString failure = section.failure;
    // A line break here would split the fehler line, and section.lines would then be read from the
    // wrong place.
    failure.replace(u'\r', u' ').replace(u'\n', u' ');  // one line of the part
    QStringList lines{section.complete ? QStringLiteral("vollstaendig=1") : QStringLiteral("vollstaendig=0"),
                      QStringLiteral("sekunden=%1").arg(section.seconds, 0, 'f', 3),
                      QStringLiteral("ende=%1").arg(QLatin1String(kEndNames[int(section.end)])),
                      QStringLiteral("fehler=%1").arg(failure)};
    lines << section.lines;
    // The final newline is what lets DecodeReportSection tell a complete file from one cut short.
    return (lines.join(u'\n') + u'\n').toUtf8();
}

std::optional<ReportSection> DecodeReportSection(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    // The four fixed lines plus the empty string after the last newline give at least five
    // entries. An empty file splits into [""] and is rejected.
    if (lines.size() < 5 || !lines.last().isEmpty()) return std::nullopt;  // cut short
    lines.removeLast();
    ReportSection section;
    if (lines[0] != QStringLiteral("vollstaendig=1") && lines[0] != QStringLiteral("vollstaendig=0"))
        return std::nullopt;
    section.complete = lines[0].endsWith(u'1');
    bool ok = false;
    if (!lines[1].startsWith(QStringLiteral("sekunden="))) return std::nullopt;
    section.seconds = lines[1].mid(9).toDouble(&ok);
    if (!ok) return std::nullopt;
    const auto end = std::find_if(std::begin(kEndNames), std::end(kEndNames), [&](const char* name) {
        return lines[2] == QStringLiteral("ende=") + QLatin1String(name);
    });
    if (end == std::end(kEndNames) || !lines[3].startsWith(QStringLiteral("fehler="))) return std::nullopt;
    // The position of the matched name is the PartEnd value, because kEndNames follows the enum's
    // order.
    section.end = PartEnd(end - std::begin(kEndNames));
    // mid(7) skips "fehler=".
    section.failure = lines[3].mid(7);
    section.lines = lines.mid(4);
    return section;
}

QStringList ReportHeader(const QString& title, const QString& instFolder, const QDateTime& created) {
    const Settings& settings = Settings::current();
    return {title,
            QStringLiteral("Erstellt am %1 um %2")
                .arg(created.date().toString(settings.shortDateFormat),
                     created.time().toString(settings.longTimeFormat)),
            OldDatabaseLine(instFolder, ReportPart::Data), OldDatabaseLine(instFolder, ReportPart::Images)};
}

QStringList ReportLines(const QString& instFolder, const std::array<std::optional<ReportSection>, 2>& parts,
                        const QDateTime& created, const QStringList& notes) {
    QStringList out = ReportHeader(QStringLiteral("Prüfbericht der Migration der Orvanto Datenbanken"),
                                   instFolder, created);
    // Stays true only if every part is present, complete and Succeeded.
    bool complete = true;
    bool ended = true;             // both programs reached their end, with success or with a difference found
    bool differenceFound = false;  // a check found a difference: that decides, whatever else happened
    QStringList stopped;           // programs that did not reach their end
    for (int i = 0; i < 2; ++i) {
        out << QString() << kTitles[i];
        const QString program = QLatin1String(kPrograms[i]);
        if (!parts[size_t(i)]) {
            out << QStringLiteral("nicht geprüft: das Programm hat seine Prüfung nicht abgeschlossen");
            out << QStringLiteral("%1 wurde nicht bis zu seinem Ende ausgeführt").arg(program);
            ended = false;
            stopped << program;
            continue;
        }
        const ReportSection& section = *parts[size_t(i)];
        out << section.lines;
        out << QStringLiteral("Dauer der Prüfung: %1").arg(ReportSeconds(section.seconds));
        complete = complete && section.complete && section.end == PartEnd::Succeeded;
        if (section.end == PartEnd::Running) {
            out << QStringLiteral("%1 wurde nicht bis zu seinem Ende ausgeführt (abgebrochen oder beendet)")
                       .arg(program);
            ended = false;
            stopped << program;
        } else if (section.end == PartEnd::Failed) {
            out << QStringLiteral("%1 ist mit einem Fehler beendet worden: %2").arg(program, section.failure);
            ended = false;
        } else if (section.end == PartEnd::Deviations) {
            differenceFound = true;
        }
    }
    out << QString() << notes;
    if (differenceFound) {
        // The other program may have been stopped because of the difference: say so above it.
        for (const QString& program : stopped)
            out << QStringLiteral("%1 wurde angehalten und hat seine Prüfung nicht abgeschlossen")
                       .arg(program);
        out << kReportDeviations;
    } else {
        // Two complete, successful parts give kReportComplete. If one Succeeded part has
        // complete=false, the result is kReportDeviations. A missing, Running or Failed part gives
        // kReportIncomplete.
        out << (!ended ? kReportIncomplete : complete ? kReportComplete : kReportDeviations);
    }
    return out;
}

namespace {

// Builds the report from the parts at hand, holding the lock file, and puts it in place.
void rebuildReport(const QString& instFolder, const QStringList& notes) {
    // QLockFile leaves the lock file behind if it cannot be taken.
    QLockFile lock(instFolder + kLockFile);
    // Never for ever: a folder or a file of somebody else at that name never goes away.
    if (!lock.tryLock(kReportLockLimitMs))
        throw std::runtime_error(
            QStringLiteral("Sperrdatei %1 konnte nicht innerhalb von %2 Sekunden angelegt "
                           "werden; der Prüfbericht wurde nicht geschrieben")
                .arg(instFolder + kLockFile)
                .arg(kReportLockLimitMs / 1000)
                .toStdString());
    // The parts are read under the lock, so whoever builds last sees every part written before it
    // took the lock.
    const std::array<std::optional<ReportSection>, 2> parts = ReadReportParts(instFolder);
    const QStringList lines = ReportLines(instFolder, parts, QDateTime::currentDateTime(), notes);
    Platform::replaceFile(instFolder + kReportFileName,
                          AnsiCodec().encode(lines.join(QStringLiteral("\r\n")) + "\r\n"), LogFileAccess());
}

}  // namespace

// Both writers replace whole files in one rename, so a reader never sees half of one.
void WriteReportPart(const QString& instFolder, ReportPart part, const ReportSection& section) {
    // The part goes in place before the lock is taken, and the rebuild reads it back from disk.
    Platform::replaceFile(partPath(instFolder, int(part)), EncodeReportSection(section), LogFileAccess());
    rebuildReport(instFolder, {});
}

void WriteRunEndReport(const QString& instFolder, const QStringList& notes) {
    rebuildReport(instFolder, notes);
}

std::array<std::optional<ReportSection>, 2> ReadReportParts(const QString& instFolder) {
    return {readPart(partPath(instFolder, 0)), readPart(partPath(instFolder, 1))};
}

void RemoveReport(const QString& instFolder) {
    // Missing files are not an error here; a failed remove is ignored.
    for (int i = 0; i < 2; ++i) QFile::remove(partPath(instFolder, i));
    QFile::remove(instFolder + kReportFileName);
}
