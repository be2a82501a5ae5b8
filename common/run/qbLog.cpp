/*
 * Writes a log file that this process alone holds. The constructor opens the file without emptying
 * it, takes a non-blocking exclusive lock, and only then truncates a regular file. Every Add
 * method goes through writeLines(), which encodes each line with m_codec, appends CR LF and writes
 * straight to the descriptor until all bytes are out. AddLine() adds date and time in the formats
 * from Settings and keeps the bare text in m_lastLine. Every failed write throws, and only the
 * first failure's text is kept in m_writeError.
 */
#include "qbLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QFile>
#include <QStringList>
#include <QTime>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "PrivateFiles.h"
#include "Settings.h"
#include "qbStrings.h"

namespace {

constexpr int kRuleWidth = 80;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void throwCreateError(const QString& fileName, const QString& reason) {
    throw std::runtime_error(QStringLiteral("Die Datei \"%1\" kann nicht erstellt werden. %2")
                                 .arg(fileName, reason)
                                 .toStdString());
}

}  // namespace

TqbLogFile::TqbLogFile(const QString& AFileName) : m_fileName(AFileName) {
    // Not emptied on opening: a log that another process still writes must stay whole.
    int openError = 0;
    m_fd = Platform::openForWriting(AFileName, LogFileAccess(), false, &openError);
    if (!m_fd.valid()) throwCreateError(AFileName, Platform::openErrorText(openError));

    // With LOCK_NB, a lock held by another process fails at once instead of blocking the program.
    if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // A busy lock gets its own reason, so the message says that another process uses the file.
        if (error == EWOULDBLOCK)
            throwCreateError(AFileName,
                             QStringLiteral("Die Datei wird von einem anderen Prozess verwendet (%1).")
                                 .arg(systemError(error)));
        throwCreateError(AFileName, systemError(error));
    }
    // Only a regular file can be emptied; a device such as /dev/null is written as it is.
    struct stat status {};
    if (::fstat(m_fd.get(), &status) != 0) throwCreateError(AFileName, systemError(errno));
    // Truncation comes only after the lock is held, so a log still in use elsewhere is never
    // emptied.
    if (S_ISREG(status.st_mode) && ::ftruncate(m_fd.get(), 0) != 0)
        throwCreateError(AFileName, systemError(errno));
}

TqbLogFile::~TqbLogFile() = default;

// writeLines() writes straight to the descriptor and buffers nothing, so there is nothing left to
// save here.
void TqbLogFile::SaveLog() {}

void TqbLogFile::AddHeader(const QString& AValue) {
    // The value is framed by one rule line above it and one below.
    const QString rule = PadLeft(QString(), kRuleWidth, u'-');
    writeLines({rule, AValue, rule});
}

void TqbLogFile::AddSysInfo() {
    const QString rule = PadLeft(QString(), kRuleWidth, u'-');
    const QString osName = Platform::operatingSystemName();
    const qint64 freeMemory = Platform::availableMemory();
    writeLines({rule, QStringLiteral("Systeminformationen"), rule,
                QStringLiteral("Betriebssystem  : %1").arg(osName),
                QStringLiteral("Freier Speicher : %1").arg(freeMemory)});
}

void TqbLogFile::AddInfo(const QString& AValue) { writeLines({AValue}); }

void TqbLogFile::AddLine(const QString& AValue) {
    // Date before time, each in the configured format: the machine's locale knows neither.
    const Settings& settings = Settings::current();
    const QString date = QDate::currentDate().toString(settings.shortDateFormat);
    const QString time = QTime::currentTime().toString(settings.longTimeFormat);
    // The text is kept without its date and time.
    m_lastLine = AValue;
    writeLines({QStringLiteral("%1 - %2 %3").arg(date, time, AValue)});
}

void TqbLogFile::writeLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        // Line breaks inside a text stay as they are; only the end of each line is CR LF.
        bytes += m_codec.encode(line);
        bytes += "\r\n";
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // A write may take only part of the bytes: if 60 of 100 are written, the next call sends the
    // remaining 40.
    while (left > 0) {
        const ssize_t written = ::write(m_fd.get(), data, size_t(left));
        if (written < 0) {
            const int code = errno;
            // A write interrupted by a signal is simply tried again.
            if (code == EINTR) continue;
            const QString error = QStringLiteral("Fehler beim Schreiben in die Datei \"%1\": %2")
                                      .arg(m_fileName, systemError(code));
            // Later errors still throw, but they do not overwrite the first one kept here.
            if (m_writeError.isEmpty()) m_writeError = error;
            throw std::runtime_error(error.toStdString());
        }
        data += written;
        left -= written;
    }
}
