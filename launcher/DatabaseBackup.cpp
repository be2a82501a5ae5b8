/*
 * Provides four database helpers: a byte-for-byte comparison of two files, a read-only probe that
 * opens and closes a database, a check whether a copy program's log ends with its success line,
 * and a rename of a database to a free name carrying a time stamp. The probe turns any engine
 * failure into one German message with the engine's text appended. KeepDatabase builds its target
 * with KeptDatabaseName and then removes other users' access to it. The functions keep no state
 * between calls.
 */
#include "DatabaseBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "AnsiCodec.h"
#include "Platform.h"
#include "db/Connection.h"

// Sizes are compared first, then both files are read in 1 MiB chunks at the same pace; with equal
// sizes, b.atEnd() only confirms that b is used up as well. Two empty files are equal, and a file
// that cannot be opened is equal to nothing.
bool SameFileContents(const QString& pathA, const QString& pathB) {
    QFile a(pathA);
    QFile b(pathB);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
    if (a.size() != b.size()) return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!a.atEnd()) {
        if (a.read(kChunk) != b.read(kChunk)) return false;
    }
    return b.atEnd();
}

void CheckDatabaseCanBeOpened(const QString& path) {
    try {
        db::Connection connection;
        connection.setDatabase(path);
        connection.setDialect(3);
        connection.setCharset(QStringLiteral("UTF8"));
        connection.setReadOnly(true);
        connection.connect();
        connection.disconnect();
    } catch (const std::exception& e) {
        throw std::runtime_error(QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden; sie wird "
                                                "vielleicht noch von einem anderen Programm benutzt.\n%2")
                                     .arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
}

bool MigrationCompleted(const QString& logPath, const QString& databaseTitle) {
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) return false;
    // The closing line is at the very end; a long log need not be read whole.
    constexpr qint64 kTail = 64 * 1024;
    // Example: a 100 KiB log is read from offset 36 KiB on; a line cut at that point is only
    // checked if no later line in the tail has any text.
    if (log.size() > kTail) log.seek(log.size() - kTail);
    const QStringList lines = AnsiCodec().decode(log.readAll()).split(u'\n');
    // Only the last line that is not empty decides, and trimmed() also drops the '\r' of CR LF
    // lines. An empty log, or one with blank lines only, gives false.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = line->trimmed();
        if (text.isEmpty()) continue;
        // The stamp stands before the sentence, so the whole success sentence for this title must
        // end the line.
        return text.endsWith(
            QStringLiteral(" Die Migration der %1 wurde erfolgreich durchgeführt").arg(databaseTitle));
    }
    return false;
}

QString KeptDatabaseName(const QString& path, const QDateTime& stamp) {
    const QFileInfo info(path);
    const QString base =
        info.completeBaseName() + u'_' + stamp.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString name = base + suffix;
    // Counts from 2 until a free name turns up: base_<stamp>.db is tried first, then
    // base_<stamp>_2.db, _3 and so on. Because completeBaseName keeps inner dots, a.b.fdb becomes
    // a.b_<stamp>.fdb.
    for (int n = 2; QFileInfo::exists(info.dir().filePath(name)); ++n)
        name = base + u'_' + QString::number(n) + suffix;
    return info.dir().filePath(name);
}

QString KeepDatabase(const QString& path, const QDateTime& stamp) {
    const QString target = KeptDatabaseName(path, stamp);
    // A plain rename: a copy made instead would be a second set of the customer's data.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        throw std::runtime_error(QStringLiteral("Die Datenbank %1 kann nicht in %2 umbenannt werden: %3")
                                     .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(target),
                                          QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
    // Databases of earlier versions were readable by everybody.
    Platform::removeOthersAccess(target);
    return target;
}
