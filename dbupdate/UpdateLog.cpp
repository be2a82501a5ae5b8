/*
 * Keeps the log in memory as stamped and plain lines and writes it as a whole. encoded() ends
 * every line with CR LF and encodes the text in the code page from the settings; save() hands the
 * bytes to Platform::replaceFile.
 */
#include "UpdateLog.h"

#include <QRegularExpression>
#include <stdexcept>

#include "AnsiCodec.h"
#include "Platform.h"
#include "PrivateFiles.h"
#include "ovDBUpdStr.h"

UpdateLog::UpdateLog(const Settings& settings)
    : m_dateFormat(settings.shortDateFormat),
      m_timeFormat(settings.longTimeFormat),
      m_codePage(settings.ansiCodePage) {}

QString UpdateLog::stamp(const QDateTime& when) const {
    return when.date().toString(m_dateFormat) + u' ' + when.time().toString(m_timeFormat);
}

void UpdateLog::addStamped(const QString& text, const QDateTime& when) {
    m_lines << stamp(when) + u'-' + text;
}

QByteArray UpdateLog::encoded() const {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString text;
    for (const QString& line : m_lines) {
        // Each break inside an entry becomes CR LF, and each entry ends with one, so "a\nb" is
        // written as "a\r\nb\r\n".
        text += QString(line).replace(lineBreak, QStringLiteral("\r\n"));
        text += QStringLiteral("\r\n");
    }
    return AnsiCodec(m_codePage).encode(text);
}

void UpdateLog::save(const QString& fileName) const {
    const QByteArray bytes = encoded();
    // Written beside it and renamed over it: a full disk leaves the old log whole, never a cut one.
    try {
        Platform::replaceFile(fileName, bytes, LogFileAccess());
    } catch (const std::runtime_error&) {
        // The platform error's own text is dropped; only the file name reaches the message.
        throw std::runtime_error(ovDBUpdStr::SLogNotWritten().arg(fileName).toStdString());
    }
}
