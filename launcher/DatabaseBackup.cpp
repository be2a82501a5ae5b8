#include "DatabaseBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "db/Connection.h"
#include "db/Query.h"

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

bool DatabaseHoldsData(const QString& path) {
    try {
        db::Connection connection;
        connection.setDatabase(path);
        connection.setDialect(3);
        connection.setCharset(QStringLiteral("UTF8"));
        connection.setReadOnly(true);
        connection.connect();

        QStringList tables;
        {
            db::Query q(connection);
            q.setSql(
                QStringLiteral("select trim(rdb$relation_name) from rdb$relations "
                               "where rdb$view_blr is null and coalesce(rdb$relation_type, 0) = 0 "
                               "and rdb$relation_name not starting with 'RDB$' "
                               "and rdb$relation_name not starting with 'MON$' "
                               "and rdb$relation_name not starting with 'SEC$'"));
            for (q.open(); !q.eof(); q.next()) tables << q.field(0).asString();
        }
        for (const QString& table : tables) {
            db::Query q(connection);
            q.setSql(QStringLiteral("select first 1 1 from \"%1\"")
                         .arg(QString(table).replace(QStringLiteral("\""), QStringLiteral("\"\""))));
            q.open();
            if (!q.eof()) return true;
        }
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

QString KeptDatabaseName(const QString& path, const QDateTime& stamp) {
    const QFileInfo info(path);
    const QString base =
        info.completeBaseName() + u'_' + stamp.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString name = base + suffix;
    for (int n = 2; QFileInfo::exists(info.dir().filePath(name)); ++n)
        name = base + u'_' + QString::number(n) + suffix;
    return info.dir().filePath(name);
}

QString KeepDatabase(const QString& path, const QDateTime& stamp) {
    const QString target = KeptDatabaseName(path, stamp);
    QFile file(path);
    if (!file.rename(target))
        throw std::runtime_error(
            QStringLiteral("Die Datenbank %1 kann nicht in %2 umbenannt werden: %3")
                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(target), file.errorString())
                .toStdString());
    return target;
}
