#include "StartupCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "DatabaseBackup.h"
#include "OldDatabase.h"
#include "Platform.h"
#include "qbDBObj.h"

namespace {

const char* const kEmptyDatabases[] = {"ov.db", "ov_img.db", "ov_sec.db"};

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

}  // namespace

StartupCheck::StartupCheck(LauncherFolders folders, LineSink AddInfoLine)
    : m_folders(std::move(folders)), m_addInfoLine(std::move(AddInfoLine)) {}

StartPage StartupCheck::run(const LineSink& showError) {
    const QString confProblem = DatabasesConfProblem(m_folders);
    if (!confProblem.isEmpty() || !filesReady()) {
        if (!confProblem.isEmpty()) m_addInfoLine(confProblem);
        m_addInfoLine(kCannotStart);
        return StartPage::CannotStart;
    }
    // The version is read before the copies, so an unreadable old database changes nothing.
    const StartPage page = PageForVersion(CheckDBVersion(m_folders.oldMainDatabase()), showError);
    if (page == StartPage::CannotStart || !copyEmptyDatabases()) {
        m_addInfoLine(kCannotStart);
        return StartPage::CannotStart;
    }
    return page;
}

StartPage PageForVersion(const VersionCheck& version, const StartupCheck::LineSink& showError) {
    // A database that cannot be read is no reason to update it.
    if (!version.error.isEmpty()) {
        showError(version.error);
        return StartPage::CannotStart;
    }
    return version.current ? StartPage::Ready : StartPage::UpdateNeeded;
}

QList<std::pair<QString, QString>> StartupCheck::emptyDatabases() const {
    QList<std::pair<QString, QString>> pairs;
    for (const char* name : kEmptyDatabases)
        pairs.append({m_folders.db + QStringLiteral("empty/") + QLatin1String(name),
                      m_folders.db + QLatin1String(name)});
    return pairs;
}

bool StartupCheck::CheckFiles() { return filesReady() && copyEmptyDatabases(); }

bool StartupCheck::filesReady() {
    // Everything is looked at before anything is renamed or replaced: a start that is
    // refused leaves the folder as it found it.
    bool failed = false;
    QStringList handled;  // new databases: copied later, or already reported
    for (const auto& [source, dest] : emptyDatabases()) {
        if (!QFileInfo::exists(source)) {
            m_addInfoLine(QStringLiteral("Datei %1 ist nicht vorhanden.").arg(native(source)));
            failed = true;
        } else if (Platform::belongsToAnotherUser(dest) && !Platform::isSymbolicLink(dest)) {
            // Somebody else's file in the place of the new database would receive the data.
            m_addInfoLine(QStringLiteral("Die Datei %1 gehört einem anderen Benutzer; an ihrer Stelle wird "
                                         "keine neue Datenbank angelegt. Entfernen Sie die Datei.")
                              .arg(native(dest)));
            handled << dest;
            failed = true;
        } else if (Platform::isSymbolicLink(dest)) {
            // The copy would land wherever the link points, another database perhaps.
            m_addInfoLine(
                QStringLiteral("Die Datei %1 ist eine symbolische Verknüpfung; an ihrer Stelle wird "
                               "keine neue Datenbank angelegt. Entfernen Sie die Verknüpfung.")
                    .arg(native(dest)));
            handled << dest;
            failed = true;
        } else {
            handled << dest;
        }
    }
    if (!requiredFilesPresent(handled) || failed) return false;
    for (const auto& [source, dest] : emptyDatabases()) {
        QFile readable(source);
        if (!readable.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2")
                     .arg(native(source), readable.errorString()));
        // One that cannot be opened may still be in use by a program that writes it.
        if (QFileInfo::exists(dest) && !SameFileContents(source, dest)) CheckDatabaseCanBeOpened(dest);
    }
    return true;
}

bool StartupCheck::CheckFilesUnchanged() {
    bool failed = false;
    QStringList skipped;  // the new databases in db/ are not asked for
    for (const auto& [source, dest] : emptyDatabases()) {
        skipped << dest;
        if (QFileInfo::exists(source)) continue;
        m_addInfoLine(QStringLiteral("Datei %1 ist nicht vorhanden.").arg(native(source)));
        failed = true;
    }
    return requiredFilesPresent(skipped) && !failed;
}

bool StartupCheck::requiredFilesPresent(const QStringList& skipped) {
    bool present = true;
    for (const QString& file : RequiredFiles(m_folders)) {
        if (!skipped.contains(file) && !QFileInfo::exists(file)) {
            m_addInfoLine(QStringLiteral("Datei %1 ist nicht vorhanden.").arg(native(file)));
            present = false;
        }
    }
    return present;
}

bool StartupCheck::copyEmptyDatabases() {
    bool failed = false;
    for (const auto& [source, dest] : emptyDatabases()) {
        keepIfCompleted(source, dest);
        if (!CopyDBFile(source, dest)) failed = true;
    }
    return !failed;
}

void StartupCheck::keepIfCompleted(const QString& source, const QString& dest) {
    // ov.db and ov_sec.db are the data copy's, ov_img.db the image copy's.
    const bool images = QFileInfo(dest).fileName() == QStringLiteral("ov_img.db");
    const QString log =
        m_folders.inst + (images ? QStringLiteral("ovImage.log") : QStringLiteral("ovData.log"));
    const QString title =
        images ? QStringLiteral("Orvanto Bilderdatenbank") : QStringLiteral("Orvanto Datenbank");
    if (!QFileInfo::exists(dest) || SameFileContents(source, dest) || !MigrationCompleted(log, title)) return;
    const QString kept = KeepDatabase(dest, now());
    const QString line = QStringLiteral("Die Datenbank %1 enthält bereits Daten und wurde als %2 gesichert.")
                             .arg(QFileInfo(dest).fileName(), QFileInfo(kept).fileName());
    m_kept << line;
    m_addInfoLine(line);
}

bool StartupCheck::CopyDBFile(const QString& ASource, const QString& ADest) {
    QFile source(ASource);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2")
                 .arg(native(ASource), source.errorString()));
    // The customer's data: the template's bits, but nothing for other users nor more than
    // the umask allows. Written as a new file of our own and renamed into place, so nothing
    // that stood there (somebody else's file, a second name of another) is written to.
    std::optional<Platform::NewFileBeside> dest;
    try {
        dest.emplace(ADest, Platform::databaseAccess(unsigned(Platform::filePermissions(ASource))));
    } catch (const std::exception& e) {
        fail(QStringLiteral("Die Datei %1 kann nicht erzeugt werden: %2")
                 .arg(native(ADest), QString::fromUtf8(e.what())));
    }

    constexpr qint64 kChunk = 1 << 20;
    QString error;
    while (error.isEmpty() && !source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            error = source.errorString();
        else if (!Platform::writeAll(dest->fd(), chunk))
            error = Platform::openErrorText(errno);
    }
    if (error.isEmpty()) {
        try {
            dest->commit();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (error.isEmpty()) return true;
    m_addInfoLine(error);
    m_addInfoLine(QStringLiteral("Fehler beim Erzeugen der Datei %1").arg(native(ADest)));
    return false;
}

VersionCheck CheckDBVersion(const QString& oldDatabasePath) {
    VersionCheck result;
    db::Connection ovFB15;
    try {
        ConnectOldDatabase(ovFB15, oldDatabasePath);
        const QString sql =
            TableExists(&ovFB15, QStringLiteral("SYS_CONFIG"))
                ? QStringLiteral("select cast(cfg_value as integer) from sys_config where (cfg_id = 10100)")
                : QStringLiteral("select int_value from sys_cfg where (cfg_id = 10100)");
        QueryPtr query = OpenFormattedQuery(&ovFB15, sql);
        if (query) {
            if (!query->eof() && !query->field(0).isNull())
                result.current = query->field(0).asInteger() >= kRequiredStructureVersion;
            FreeQuery(query);
        }
        ovFB15.disconnect();
    } catch (const std::exception& e) {
        ovFB15.disconnect();
        result.current = false;
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}
