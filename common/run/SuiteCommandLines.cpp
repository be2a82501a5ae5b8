/*
 * Builds the --help descriptions of the four programs as CommandLineSpec values, each newly built
 * on every call. The two copy programs share one helper: it adds a note that they are started
 * without arguments, and it gives 0 as their only exit code. The log file's name goes into both
 * texts. The launcher and the update program each fill their own spec with a synopsis and two exit
 * codes, 0 and 1. The update program takes the database path.
 */
#include "SuiteCommandLines.h"

#include <limits>

namespace {

// The copy programs take no arguments and always end with 0.
CommandLineSpec copyProgram(const QString& program, const QString& purpose, const QString& log) {
    // No synopsis is set, because these programs take no arguments.
    CommandLineSpec spec;
    spec.program = program;
    spec.purpose = purpose + QStringLiteral(
                                 "\nWird von ovMigStart ohne Argumente gestartet und arbeitet im eigenen "
                                 "Ordner; Log: %1.")
                                 .arg(log);
    // The same log name appears here and in the purpose, so both texts point to the same file.
    spec.exitCodes = {
        QStringLiteral("0  immer, auch nach einem Fehler: das Ergebnis steht in der letzten Zeile von "
                       "%1 und in der letzten Fortschrittsmeldung")
            .arg(log)};
    return spec;
}

}  // namespace

CommandLineSpec ovMigStartCommandLine() {
    CommandLineSpec spec;
    spec.program = QStringLiteral("ovMigStart");
    // The options nest under --unattended, which matches the "mit --unattended" in each option's
    // text.
    spec.synopsis = QStringLiteral("[--unattended [--rehearsal] [--images all|3|6|12] [--ignore-space]]");
    spec.purpose = QStringLiteral(
        "Migriert die Orvanto Datenbanken dieser Installation nach Firebird 3: prüft die nötigen\n"
        "Dateien, bereitet die neuen Datenbanken vor, bietet bei Bedarf das Datenbank-Update an,\n"
        "startet ovDataCopy und ovImgCopy und zeigt ihren Fortschritt und ihre Logdateien.\n"
        "Ohne Optionen öffnet es ein Fenster; dafür ist eine grafische Sitzung nötig.");
    // Each entry gives the option, the placeholder for its value (empty for a plain flag), and its
    // description.
    spec.options = {
        {QStringLiteral("--unattended"), QString(),
         QStringLiteral("ohne Fenster: führt die ganze Migration aus und schreibt den Fortschritt "
                        "auf die Standardausgabe")},
        {QStringLiteral("--rehearsal"), QString(),
         QStringLiteral("mit --unattended: Probelauf an Kopien in einem eigenen Ordner; findet alle "
                        "Probleme, verändert nichts an der Installation und schreibt Probelauf.txt")},
        {QStringLiteral("--images"), QStringLiteral("all|3|6|12"),
         QStringLiteral("mit --unattended: alle Bilder (all, Vorgabe) oder nur Teilebilder aus Lager und "
                        "Verkauf der letzten 3, 6 oder 12 Monate")},
        {QStringLiteral("--ignore-space"), QString(),
         QStringLiteral("mit --unattended: auch starten, wenn der freie Platz auf dem Datenträger "
                        "nicht zu reichen scheint")},
    };
    // With --rehearsal, exit code 1 also means that problems were found, not only that the
    // migration failed.
    spec.exitCodes = {
        QStringLiteral("0  Migration erfolgreich (mit --unattended), Probelauf ohne Probleme (mit "
                       "--rehearsal) bzw. Fenster geschlossen"),
        QStringLiteral("1  Migration fehlgeschlagen oder nicht startbar, oder keine grafische Sitzung; "
                       "mit --rehearsal: Probleme gefunden"),
    };
    return spec;
}

CommandLineSpec ovDataCopyCommandLine() {
    return copyProgram(
        QStringLiteral("ovDataCopy"),
        QStringLiteral("Kopiert die alte Hauptdatenbank db/ov.fdb nach der Tabellenzuordnung "
                       "mapping.dat in die\nneue Datenbank (Alias ov), passt Fahrzeugtypen, "
                       "Vorlagen, Titel und Benutzer an und führt\ndie Skripte aus scripts/ aus."),
        QStringLiteral("ovData.log"));
}

CommandLineSpec ovImgCopyCommandLine() {
    return copyProgram(
        QStringLiteral("ovImgCopy"),
        QStringLiteral("Kopiert die Bilder der alten Bilderdatenbank db/ov_img.fdb in die neue "
                       "Datenbank (Alias\nov_img), mit store.dat nur die Teilebilder der dort "
                       "genannten Lagernummern, und führt\nscripts/ov_img_keys.sql aus."),
        QStringLiteral("ovImage.log"));
}

// This one does not use copyProgram, because it takes an argument and can end with 1.
CommandLineSpec ovDBUpdateCommandLine() {
    CommandLineSpec spec;
    spec.program = QStringLiteral("ovDBUpdate");
    spec.synopsis = QStringLiteral("<Pfad der ov.fdb>");
    spec.purpose = QStringLiteral(
        "Bringt die alte Hauptdatenbank mit den Skripten aus Scripts/ nach dbUpd.Ini auf den\n"
        "Strukturstand, den die Migration braucht, und zeigt dabei ein Fenster. Wird von\n"
        "ovMigStart gestartet; Log: dbupd.log.");
    spec.exitCodes = {
        QStringLiteral("0  Datenbank auf dem nötigen Stand (jetzt oder schon vorher)"),
        QStringLiteral("1  Update fehlgeschlagen, Datenbank zu alt oder nicht vorhanden"),
    };
    // Only the first is the path; an unquoted path with a blank arrives in pieces and ends as "no database".
    spec.maxArguments = std::numeric_limits<int>::max();
    return spec;
}
