/*
 * Builds the migration check report from two parts, data and images, each stored in its own part
 * file by the program that checked it. WriteReportPart saves its part and then, under a lock file,
 * reads both parts and rewrites the whole report, so the last program to finish leaves a report
 * holding both. A part file holds a completeness line, a seconds line, the section's lines and a
 * final newline. A missing, cut or malformed part shows as not checked.
 */
#include "CheckReport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <stdexcept>

#include "AnsiCodec.h"
#include "Platform.h"
#include "Settings.h"

namespace {

const QString kTitles[2] = {QStringLiteral("Orvanto Datenbank"), QStringLiteral("Orvanto Bilderdatenbank")};
const char* const kPartFiles[2] = {"Pruefbericht-Daten.teil", "Pruefbericht-Bilder.teil"};
const char* const kOldDatabases[2] = {"db/ov.fdb", "db/ov_img.fdb"};
const QString kLockFile = QStringLiteral("Pruefbericht.lock");

// instFolder is joined without a separator, so it must end with one. The same holds for every
// other path built from it here.
QString partPath(const QString& instFolder, int part) { return instFolder + QLatin1String(kPartFiles[part]); }

std::optional<ReportSection> readPart(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return DecodeReportSection(file.readAll());
}

QString oldDatabaseLine(const QString& instFolder, int part) {
    const QString path = instFolder + QLatin1String(kOldDatabases[part]);
    const QFileInfo info(path);
    const QString label =
        part == 0 ? QStringLiteral("Alte Datenbank") : QStringLiteral("Alte Bilderdatenbank");
    if (!info.exists()) return QStringLiteral("%1: %2 (nicht vorhanden)").arg(label, path);
    return QStringLiteral("%1: %2 (%3 Bytes)").arg(label, path, ReportNumber(info.size()));
}

}  // namespace

// This uses German grouping, so 1234567 becomes "1.234.567".
QString ReportNumber(qint64 value) { return QLocale(QLocale::German, QLocale::Germany).toString(value); }

// This gives two decimals with a comma and no grouping, so 1234.5 becomes "1234,50 s".
QString ReportSeconds(double seconds) {
    QLocale german(QLocale::German, QLocale::Germany);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(seconds, 'f', 2) + QStringLiteral(" s");
}

QByteArray EncodeReportSection(const ReportSection& section) {
    QStringList lines{section.complete ? QStringLiteral("vollstaendig=1") : QStringLiteral("vollstaendig=0"),
                      QStringLiteral("sekunden=%1").arg(section.seconds, 0, 'f', 3)};
    lines << section.lines;
    return (lines.join(u'\n') + u'\n').toUtf8();
}

std::optional<ReportSection> DecodeReportSection(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    // A whole file ends with a newline, so splitting leaves an empty last item. Even with no
    // section lines there are still three items.
    if (lines.size() < 3 || !lines.last().isEmpty()) return std::nullopt;  // cut short
    lines.removeLast();
    ReportSection section;
    if (lines[0] != QStringLiteral("vollstaendig=1") && lines[0] != QStringLiteral("vollstaendig=0"))
        return std::nullopt;
    section.complete = lines[0].endsWith(u'1');
    bool ok = false;
    if (!lines[1].startsWith(QStringLiteral("sekunden="))) return std::nullopt;
    // mid(9) skips the nine characters of "sekunden=".
    section.seconds = lines[1].mid(9).toDouble(&ok);
    if (!ok) return std::nullopt;
    section.lines = lines.mid(2);
    return section;
}

QStringList ReportLines(const QString& instFolder, const std::array<std::optional<ReportSection>, 2>& parts,
                        const QDateTime& created) {
    const Settings& settings = Settings::current();
    QStringList out{QStringLiteral("Prüfbericht der Migration der Orvanto Datenbanken"),
                    QStringLiteral("Erstellt am %1 um %2")
                        .arg(created.date().toString(settings.shortDateFormat),
                             created.time().toString(settings.longTimeFormat)),
                    oldDatabaseLine(instFolder, 0), oldDatabaseLine(instFolder, 1)};
    // The report counts as complete only if both parts exist and each one says complete.
    bool complete = true;
    for (int i = 0; i < 2; ++i) {
        out << QString() << kTitles[i];
        if (!parts[size_t(i)]) {
            out << QStringLiteral("nicht geprüft: das Programm hat seine Prüfung nicht abgeschlossen");
            complete = false;
            continue;
        }
        const ReportSection& section = *parts[size_t(i)];
        out << section.lines;
        out << QStringLiteral("Dauer der Prüfung: %1").arg(ReportSeconds(section.seconds));
        complete = complete && section.complete;
    }
    out << QString() << (complete ? kReportComplete : kReportDeviations);
    return out;
}

// Both writers replace whole files in one rename, so a reader never sees half of one.
void WriteReportPart(const QString& instFolder, ReportPart part, const ReportSection& section) {
    Platform::replaceFile(partPath(instFolder, int(part)), EncodeReportSection(section));
    // The lock makes reading both parts and rewriting the report one step, so two programs
    // finishing together cannot leave a report missing the other's part. The lock is released when
    // it goes out of scope.
    QLockFile lock(instFolder + kLockFile);
    if (!lock.lock())
        throw std::runtime_error(QStringLiteral("Sperrdatei %1 konnte nicht angelegt werden")
                                     .arg(instFolder + kLockFile)
                                     .toStdString());
    const std::array<std::optional<ReportSection>, 2> parts{readPart(partPath(instFolder, 0)),
                                                            readPart(partPath(instFolder, 1))};
    const QStringList lines = ReportLines(instFolder, parts, QDateTime::currentDateTime());
    // The report is joined with CRLF line ends and encoded with AnsiCodec.
    Platform::replaceFile(instFolder + kReportFileName,
                          AnsiCodec().encode(lines.join(QStringLiteral("\r\n")) + "\r\n"));
}

void RemoveReport(const QString& instFolder) {
    for (int i = 0; i < 2; ++i) QFile::remove(partPath(instFolder, i));
    QFile::remove(instFolder + kReportFileName);
}
