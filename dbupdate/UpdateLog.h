// The lines of dbupd.log, collected in memory while the program runs and written as a
// whole, replacing the file, each time the run reaches an outcome.
//
// The file is plain text in the ANSI code page, no byte-order mark, every line ended by
// CR LF (a line break inside an entry becomes CR LF too). A stamped line is the date in
// the short date format, a blank, the time in the long time format, "-" and the text:
// "14.11.2019 09:11:12-Zugriff auf die Datenbank wurde hergestellt".
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "Settings.h"

class UpdateLog final {
public:
    explicit UpdateLog(const Settings& settings = Settings::current());

    void AddToLog(const QString& AText) { addStamped(AText, QDateTime::currentDateTime()); }
    void addStamped(const QString& text, const QDateTime& when);
    void addPlain(const QString& line) { m_lines << line; }

    const QStringList& lines() const { return m_lines; }
    QString stamp(const QDateTime& when) const;

    // Throws std::runtime_error "Datei %s kann nicht erstellt werden" (UTF-8).
    void save(const QString& fileName) const;
    QByteArray encoded() const;

private:
    QString m_dateFormat;
    QString m_timeFormat;
    QString m_codePage;
    QStringList m_lines;
};
