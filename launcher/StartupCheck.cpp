#include "StartupCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "DatabaseBackup.h"
#include "OldDatabase.h"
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
    if (!confProblem.isEmpty() || !CheckFiles()) {
        if (!confProblem.isEmpty()) m_addInfoLine(confProblem);
        m_addInfoLine(kCannotStart);
        return StartPage::CannotStart;
    }
    const StartPage page = PageForVersion(CheckDBVersion(m_folders.oldMainDatabase()), showError);
    if (page == StartPage::CannotStart) m_addInfoLine(kCannotStart);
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

bool StartupCheck::CheckFiles() {
    // Nothing is renamed or replaced before every database to be replaced has been opened:
    // one that cannot be opened may still be in use by a program that writes it.
    for (const char* name : kEmptyDatabases) {
        const QString source = m_folders.db + QStringLiteral("empty/") + QLatin1String(name);
        const QString dest = m_folders.db + QLatin1String(name);
        if (QFileInfo::exists(source) && QFileInfo::exists(dest) && !SameFileContents(source, dest))
            CheckDatabaseCanBeOpened(dest);
    }
    bool failed = false;
    for (const char* name : kEmptyDatabases) {
        const QString source = m_folders.db + QStringLiteral("empty/") + QLatin1String(name);
        const QString dest = m_folders.db + QLatin1String(name);
        if (QFileInfo::exists(source)) {
            keepIfCompleted(source, dest);
            if (!CopyDBFile(source, dest)) failed = true;
        } else {
            m_addInfoLine(QStringLiteral("Datei %1 ist nicht vorhanden.").arg(native(source)));
            failed = true;
        }
    }
    for (const QString& file : RequiredFiles(m_folders)) {
        if (!QFileInfo::exists(file)) {
            m_addInfoLine(QStringLiteral("Datei %1 ist nicht vorhanden.").arg(native(file)));
            failed = true;
        }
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
    QFile dest(ADest);
    if (!dest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Die Datei %1 kann nicht erzeugt werden: %2")
                 .arg(native(ADest), dest.errorString()));

    constexpr qint64 kChunk = 1 << 20;
    QString error;
    while (error.isEmpty() && !source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            error = source.errorString();
        else if (dest.write(chunk) != chunk.size())
            error = dest.errorString();
    }
    if (error.isEmpty() && !dest.flush()) error = dest.errorString();
    dest.close();
    if (error.isEmpty() && dest.error() != QFileDevice::NoError) error = dest.errorString();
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
