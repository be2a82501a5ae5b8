/*
 * Finds the rehearsal's scratch folder and keeps it as an absolute, cleaned path ending in "/", so
 * that every other path is built by simple appending. provideOldDatabase() puts an old database
 * into the folder's db/, copying under a temporary name and renaming only a whole copy. contains()
 * compares canonical paths, aliasesOutside() reads the alias file, and databasesOutside() joins
 * both checks into one problem text, which is empty when everything lies inside.
 */
#include "RehearsalFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "Platform.h"
#include "db/Query.h"
#include "db/Transaction.h"

std::optional<RehearsalFolder> RehearsalFolder::fromEnvironment() {
    const QString path = qEnvironmentVariable("OV_REHEARSAL_DIR");
    // An unset variable and an empty one both mean a real run.
    if (path.isEmpty()) return std::nullopt;
    return RehearsalFolder(path);
}

RehearsalFolder::RehearsalFolder(const QString& path)
    : m_path(Platform::withTrailingSlash(QDir::cleanPath(QDir(path).absolutePath()))) {}

void RehearsalFolder::provideOldDatabase(const QString& appFolder, const QString& oldDatabaseName) const {
    const QString target = oldDatabaseFolder() + oldDatabaseName;
    // A file that is already there is kept untouched, such as the updated copy the launcher
    // placed.
    if (QFileInfo::exists(target)) return;
    const QString source = Platform::withTrailingSlash(appFolder) + QStringLiteral("db/") + oldDatabaseName;
    // Under another name until it is whole: a copy cut short must not pass for the database.
    const QString part = target + QStringLiteral(".kopie");
    QDir().mkpath(oldDatabaseFolder());
    // A part left over from an earlier copy that was cut short is removed first, because
    // QFile::copy fails when its target already exists.
    QFile::remove(part);
    if (!QFile::copy(source, part) || !QFile::rename(part, target)) {
        QFile::remove(part);
        throw std::runtime_error(
            QStringLiteral("Die Datenbank %1 kann nicht in den Probelauf-Ordner kopiert werden")
                .arg(source)
                .toStdString());
    }
}

bool RehearsalFolder::contains(const QString& path) const {
    // The engine names a database by the path it opened; compare the real folders, so a
    // link in between cannot hide that a database lies outside.
    const QString folder = QFileInfo(m_path).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a missing folder or database
    // file counts as not contained.
    const QString file = QFileInfo(path).canonicalFilePath();
    // The trailing slash keeps "/tmp/reh" from matching "/tmp/reh2/ov.fdb".
    return !folder.isEmpty() && !file.isEmpty() && file.startsWith(Platform::withTrailingSlash(folder));
}

QStringList RehearsalFolder::aliasesOutside() const {
    const QString conf = m_path + QStringLiteral("firebird3/databases.conf");
    QFile file(conf);
    // A conf that cannot be read is reported as one entry of its own: its path.
    if (!file.open(QIODevice::ReadOnly)) return {conf};
    QStringList outside;
    int depth = 0;  // settings blocks of an alias ({ ... }) name no database
    for (const QByteArray& raw : file.readAll().split('\n')) {
        QString line = QString::fromUtf8(raw);
        // left(-1) returns the whole line, so a line without '#' is kept whole.
        line = line.left(line.indexOf(u'#')).trimmed();
        depth += int(line.count(u'{')) - int(line.count(u'}'));
        // Depth is updated before the test, so any line that holds a brace is skipped, and so is
        // every line while a block is open.
        if (line.isEmpty() || depth > 0 || line.contains(u'{') || line.contains(u'}')) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        const QString path = line.mid(equals + 1).trimmed();
        // For example, "ov = /inst/db/ov.fdb" is reported as "ov=/inst/db/ov.fdb".
        if (!contains(path)) outside << QStringLiteral("%1=%2").arg(line.left(equals).trimmed(), path);
    }
    return outside;
}

QString RehearsalFolder::databasesOutside(db::Connection* connection, db::Transaction* transaction) const {
    QStringList outside = aliasesOutside();
    // The opened database is only checked once the aliases are clean; with a null connection the
    // aliases alone decide.
    if (outside.isEmpty() && connection) {
        QString opened;
        try {
            db::Query q(*connection, transaction);
            q.setSql(QStringLiteral("select rdb$get_context('SYSTEM', 'DB_NAME') from rdb$database"));
            q.open();
            opened = q.field(0).asString();
            q.close();
            if (transaction && transaction->isActive()) transaction->commit();
        } catch (const std::exception& e) {
            // When the check fails, its error text takes the place of the name; that text is no
            // file inside the folder, so it is reported as outside.
            opened = QString::fromUtf8(e.what());
        }
        if (!contains(opened)) outside << opened;
    }
    if (outside.isEmpty()) return {};
    return QStringLiteral("Die Datenbanken des Probelaufs liegen nicht im Probelauf-Ordner %1: %2")
        .arg(m_path, outside.join(QStringLiteral(", ")));
}
