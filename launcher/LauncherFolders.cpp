/*
 * Builds an installation's working folders and, from the fixed templates below, the files and
 * configuration a migration needs. An installation path is normalised once by forInstallation;
 * every other function then reads the db, scripts and inst paths from that value. RequiredFiles
 * and DatabaseConfLines fill the folder macros into their templates. The two problem checks turn a
 * path that cannot be used into a German message, and an empty result means the path passes.
 * WriteDatabasesConf runs its check first and writes nothing when it fails.
 */
#include "LauncherFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

#include "Platform.h"

namespace {

const QString kAppFolder = QStringLiteral("$APPFOLDER$");
const QString kDbFolder = QStringLiteral("$DBFOLDER$");
const QString kScriptFolder = QStringLiteral("$SCRIPTFOLDER$");

// Each entry starts with exactly one of the three folder macros, and RequiredFiles fills it in.
const char* const kFileList[] = {
    "$DBFOLDER$ov.fdb",
    "$DBFOLDER$ov.db",
    "$DBFOLDER$ov_img.fdb",
    "$DBFOLDER$ov_img.db",
    "$DBFOLDER$ov_sec.db",
    "$APPFOLDER$mapping.dat",
    "$APPFOLDER$ovDataCopy",
    "$APPFOLDER$ovImgCopy",
    "$SCRIPTFOLDER$ov_create_obj.sql",
    "$SCRIPTFOLDER$ov_drop_obj.sql",
    "$SCRIPTFOLDER$ov_update.sql",
    "$SCRIPTFOLDER$ov_foreign_keys.sql",
    "$SCRIPTFOLDER$ov_img_keys.sql",
    "$SCRIPTFOLDER$ov_index.sql",
    "$SCRIPTFOLDER$ov_primary_keys.sql",
    "$SCRIPTFOLDER$ov_trigger.sql",
    "$SCRIPTFOLDER$ov_exceptions.txt",
    "$SCRIPTFOLDER$ov_generators.txt",
    "$SCRIPTFOLDER$ov_fieldnames.txt",
};

// Only lines holding $DBFOLDER$ change; the block lines and blank lines are written as they stand.
const char* const kDatabaseConf[] = {
    "ov_sec=$DBFOLDER$ov_sec.db",
    "",
    "ov=$DBFOLDER$ov.db",
    "{",
    "  SecurityDatabase=ov_sec",
    "}",
    "",
    "ov_img=$DBFOLDER$ov_img.db",
    "{",
    "  SecurityDatabase=ov_sec",
    "}",
    "",
    "ov_dat=$DBFOLDER$ov_dat.db",
    "{",
    "  SecurityDatabase=ov_sec",
    "}",
    "",
    "ov_ebay=$DBFOLDER$ov_ebay.db",
    "{",
    "  SecurityDatabase=ov_sec",
    "}",
};

}  // namespace

LauncherFolders LauncherFolders::forInstallation(const QString& folder) {
    LauncherFolders f;
    // absoluteFilePath resolves a relative folder against the current directory, and cleanPath
    // drops ".", ".." and any trailing slash before one is added back; "ov/../inst/" run from
    // /home/u gives "/home/u/inst/".
    f.inst = Platform::withTrailingSlash(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    f.db = f.inst + QStringLiteral("db/");
    f.scripts = f.inst + QStringLiteral("scripts/");
    return f;
}

QString InstallationFolderProblem(const QByteArray& folder) {
    const QString shown = QString::fromUtf8(folder);
    const QString start =
        QStringLiteral("Im Ordner %1 kann die Migration nicht ausgeführt werden: ").arg(shown);
    const QString move = QStringLiteral(" Verschieben oder benennen Sie den Ordner der Installation um.");
    // UTF-8 validity is checked before the characters. Of colon and backslash, only the first
    // found in this order is reported, so "a:b\c" names only ":".
    if (!folder.isValidUtf8())
        return start + QStringLiteral("sein Pfad ist kein gültiger UTF-8-Text.") + move;
    for (const char special : {':', '\\'}) {
        if (folder.contains(special))
            return start +
                   QStringLiteral(
                       "sein Pfad enthält das Zeichen \"%1\", das die Datenbank in einem Pfad "
                       "nicht verarbeiten kann.")
                       .arg(QLatin1Char(special)) +
                   move;
    }
    return {};
}

QString ReplaceMacro(const QString& text, const QString& macro, const QString& value) {
    QString result = text;
    // The replacement ignores letter case, so "$dbfolder$" in a template would be filled in as
    // well.
    return result.replace(macro, value, Qt::CaseInsensitive);
}

QStringList RequiredFiles(const LauncherFolders& folders) {
    QStringList files;
    for (const char* entry : kFileList) {
        QString file = ReplaceMacro(QString::fromLatin1(entry), kAppFolder, folders.inst);
        file = ReplaceMacro(file, kDbFolder, folders.db);
        files << ReplaceMacro(file, kScriptFolder, folders.scripts);
    }
    return files;
}

QStringList DatabaseConfLines(const LauncherFolders& folders) {
    // Matches "#", a brace, or a control character from 0x01 to 0x1f and 0x7f.
    static const QRegularExpression kSpecial(QStringLiteral("[#{}\\x01-\\x1f\\x7f]"));
    QStringList lines;
    for (const char* templateLine : kDatabaseConf) {
        const QString line = QString::fromLatin1(templateLine);
        const qsizetype macro = line.indexOf(kDbFolder, 0, Qt::CaseInsensitive);
        // This holds everything from the macro to the line's end, file name included, with the
        // folder filled in. For a line without the macro it goes unused, because macro < 0 takes
        // the plain branch.
        const QString value = ReplaceMacro(line.mid(macro), kDbFolder, folders.db);
        // With db "/opt/a#b/db/", "ov=$DBFOLDER$ov.db" has macro 3 and value "/opt/a#b/db/ov.db",
        // which contains "#". The line becomes ov="/opt/a#b/db/ov.db", and the "ov=" before the
        // macro stays outside the quotes.
        if (macro < 0 || !value.contains(kSpecial))
            lines << ReplaceMacro(line, kDbFolder, folders.db);
        else
            lines << line.left(macro) + u'"' + value + u'"';
    }
    return lines;
}

QString DatabasesConfProblem(const LauncherFolders& folders) {
    const QString& path = folders.db;
    // A line ends at a line break, whether quoted or not.
    static const QRegularExpression kUnwritable(QStringLiteral("[\"\\r\\n]|\\$\\("));
    if (!path.contains(kUnwritable)) return {};
    return QStringLiteral(
               "Der Ordner %1 kann in der Datei databases.conf nicht angegeben werden, weil sein "
               "Pfad ein Anführungszeichen, die Zeichenfolge \"$(\" oder einen Zeilenumbruch enthält. "
               "Verschieben oder benennen Sie den Ordner der Installation um.")
        .arg(QDir::toNativeSeparators(path));
}

void WriteDatabasesConf(const LauncherFolders& folders) {
    const QString problem = DatabasesConfProblem(folders);
    if (!problem.isEmpty()) throw std::runtime_error(problem.toStdString());
    // The engine compares the paths byte for byte with the file system's names, so they
    // are written in the file system's encoding; everything else in the file is ASCII.
    QByteArray bytes;
    // QFile::encodeName converts each line to the file system's local 8-bit encoding, and a CR LF
    // follows every line, the last one included.
    for (const QString& line : DatabaseConfLines(folders)) bytes += QFile::encodeName(line) + "\r\n";
    Platform::replaceFile(folders.databasesConf(), bytes);
}

QStringList Infos() {
    // Each empty QString is a blank line between paragraphs of the start page.
    return {
        QStringLiteral(
            "Alle erforderlichen Dateien für die Migration der Orvanto Datenbanken sind vorhanden."),
        QString(),
        QStringLiteral(
            "Bei der Migration werden die neuen leeren Datenbanken in den Ordner db kopiert und mit den "
            "Daten aus den Alten gefüllt. Dabei werden Anpassungen an die neue Struktur durchgeführt."),
        QString(),
        QStringLiteral("Die Daten in der alten Datenbank werden nicht verändert."),
        QString(),
        QStringLiteral(
            "Der Vorgang kann je nach Datenbankgröße und vorhandener Hardware 1-2 Stunden in Anspruch "
            "nehmen. "),
        QString(),
        QStringLiteral("Klicken Sie auf Start um die Migration jetzt durchzuführen. "),
    };
}

QStringList dbUpdateInfos() {
    return {
        QStringLiteral(
            "Alle erforderlichen Dateien für die Migration der Orvanto Datenbanken sind vorhanden."),
        QString(),
        QStringLiteral(
            "Die Struktur ihrer Datenbank ist nicht auf dem aktuellen Stand. Die Migration kann erst nach"),
        QStringLiteral("Aktualisierung der Datebank-Struktur durchgeführt werden."),
        QString(),
        QStringLiteral(
            "Klicken Sie auf Datenbank-Update um die Datenbankstruktur der ov.fdb zu aktualisieren."),
    };
}
