// Every text the structure updater shows or logs. Placeholders are QString::arg markers.
#pragma once

#include <QString>

namespace ovDBUpdStr {

// Used as the application name and as the title of every error box, both from DBUpdater and from
// main.
inline QString SAppTitle() { return QStringLiteral("Orvanto - Datenbankupdate"); }
inline QString SCaption() { return QStringLiteral("Datenbank Update"); }

// Start-up and version gate
inline QString SConnect() { return QStringLiteral("Connect zur Datenbank %1 wird hergestellt"); }
inline QString SConnected() { return QStringLiteral("Zugriff auf die Datenbank wurde hergestellt"); }
// %1 is FDBVersion as read from the database when the connection is made.
inline QString SCurrentVersion() { return QStringLiteral("Aktuelle Datenbankversion : %1"); }
// %1 is FVersion, the target read from VERSION in dbUpd.Ini.
inline QString SNewVersion() { return QStringLiteral("Neue Datenbankverion : %1"); }
inline QString SUpToDate() {
    return QStringLiteral(
        "Die Datenbankversion ist auf dem aktuellen Stand. Das Update wird nicht durchgeführt");
}
// Filled in SetStatus: %1 is the database's version, and %2 is MIN_VERSION from dbUpd.Ini.
inline QString STooOld() {
    return QStringLiteral(
        "Ihre Datenbankversion (%1) kann nicht automatisch aktualisiert werden. Programm benötigt eine "
        "Datenbank ab Version %2");
}
// Shown both when no argument is given and when the argument is not a file, whatever its name.
inline QString SNoDatabase() { return QStringLiteral("Datenbankdatei ov.fdb nicht gefunden"); }
// The five seconds match kCloseTicks and CloseTimer's one-second interval in DBUpdater.cpp; change
// them together.
inline QString SCloseNotice() {
    return QStringLiteral(
        "Das Programm wird in 5 Sekunden automatisch beendet, oder sofort durch drücken einer beliebigen "
        "Taste");
}

// Update run
inline QString SScriptStarted() { return QStringLiteral("Script %1 gestartet"); }
// %1 is the full script path, the scripts folder joined with the name from [SCRIPT].
inline QString SScriptDone() { return QStringLiteral("Script %1 wurde erfolgreich durchgeführt"); }
inline QString SScriptMissing() { return QStringLiteral("Scriptdatei %1 nicht gefunden"); }
// %1 is the script path, %2 the line counted from 1, and %3 the text that
// CodePage::unencodableText gives for that line.
inline QString SScriptCharacter() { return QStringLiteral("Script %1, Zeile %2: %3"); }

// Error block
inline QString SErrFile() { return QStringLiteral(" Datei : %1"); }
// %1 is the error code from the runner's ErrorDetails.
inline QString SErrCode() { return QStringLiteral("Fehlercode : %1"); }
inline QString SErrCodes() { return QStringLiteral("Fehlercodes"); }
inline QString SErrIsc() { return QStringLiteral("ISC-Fehlermeldung"); }
inline QString SErrSql() { return QStringLiteral("SQL-Fehlermeldung"); }
inline QString SErrScript() { return QStringLiteral("Script"); }

// dbUpd.Ini is there but names no target version: nothing says whether the database is current.
inline QString SIniNoVersion() {
    // %1 is the full path of dbUpd.Ini in the program folder.
    return QStringLiteral("Die Datei %1 enthält keine gültige Zielversion (VERSION im Abschnitt COMMON)");
}

// The log file could not be replaced.
inline QString SLogNotWritten() { return QStringLiteral("Datei %1 kann nicht erstellt werden"); }

}  // namespace ovDBUpdStr
