// ovOldDb: what an old database file holds, read without an engine (for support and for us),
// and the lift of such a file into a new Firebird 3 database.
#include <QCoreApplication>
#include <QDir>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "CommandLine.h"
#include "EngineLockFolder.h"
#include "FirebirdRoot.h"
#include "OldDatabase.h"
#include "OldDbLift.h"
#include "OldDbReport.h"

namespace {

// The value of an option given as "--name VALUE" or "--name=VALUE", taken out of arguments.
QString takeValue(QStringList& arguments, const QString& name) {
    QString value;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == name && i + 1 < arguments.size()) {
            value = arguments[i + 1];
            arguments.remove(i, 2);
            --i;
        } else if (arguments[i].startsWith(name + u'=')) {
            value = arguments[i].mid(name.size() + 1);
            arguments.remove(i);
            --i;
        }
    }
    return value;
}

int commandLineError(const char* what) {
    std::cerr << "ovOldDb: " << what << " (--help zeigt die Aufrufe)\n";
    return kCommandLineError;
}

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLineSpec spec{
        QStringLiteral("ovOldDb"),
        QStringLiteral("[--tables] DATEI [TABELLE] | --lift [--codepage NAME] DATEI NEUE_DATEI"),
        QStringLiteral(
            "Liest eine alte Firebird-Datenbankdatei (ODS 10.0 bis 12.0) ohne Datenbankserver und "
            "ändert sie nicht. Ohne Tabelle: Kopfdaten, jede Tabelle mit ihren Zeilen und die "
            "Generatoren. Mit Tabelle: deren Zeilen als CSV (UTF-8, mit Kopfzeile). Mit --lift: "
            "baut aus der alten Datei eine neue Firebird-3-Datenbank NEUE_DATEI (die es noch nicht "
            "geben darf); der Fortschritt steht auf der Standardfehlerausgabe."),
        {{QStringLiteral("--tables"), QString(),
          QStringLiteral("nur eine Zeile je Tabelle: NAME<TAB>ZEILEN, nach Namen sortiert")},
         {QStringLiteral("--lift"), QString(),
          QStringLiteral("die alte Datei in eine neue Firebird-3-Datenbank übertragen")},
         {QStringLiteral("--codepage"), QStringLiteral("NAME"),
          QStringLiteral("mit --lift: Codepage, in der UNICODE_FSS-Texte gelesen werden, die kein gültiges "
                         "UTF-8 sind (Vorgabe WINDOWS-1252)")}},
        {QStringLiteral("0  Erfolg"),
         QStringLiteral("1  die Datei kann nicht gelesen werden oder wird abgelehnt, oder die Übertragung "
                        "ist gescheitert (die neue Datei bleibt dann nicht zurück)")},
        2};
    QStringList arguments = ArgumentsOf(argc, argv);
    if (const auto answered = AnswerCommandLine(spec, arguments)) return *answered;
    const bool lift = arguments.removeAll(QStringLiteral("--lift")) > 0;
    const QString codePage = takeValue(arguments, QStringLiteral("--codepage"));
    const bool tablesOnly = arguments.removeAll(QStringLiteral("--tables")) > 0;
    if (lift && tablesOnly) return commandLineError("--lift und --tables schließen sich aus");
    if (!lift && !codePage.isEmpty()) return commandLineError("--codepage gilt nur mit --lift");
    if (lift && arguments.size() != 2) return commandLineError("--lift braucht die alte und die neue Datei");
    if (arguments.isEmpty()) return commandLineError("es fehlt die Datei");
    if (tablesOnly && arguments.size() != 1) return commandLineError("--tables nimmt nur eine Datei");

    if (lift) {
        QCoreApplication app(argc, argv);
        // An installation's programs use its own Firebird root; elsewhere (a build) the
        // system's stays.
        const QString folder = QCoreApplication::applicationDirPath();
        if (QDir(folder).exists(QStringLiteral("firebird3"))) UseInstallationFirebird(folder);
        // The engine's lock files in a private folder, never in a shared /tmp/firebird.
        std::optional<EngineLockFolder> engineLock;
        try {
            engineLock.emplace();
        } catch (const std::exception& error) {
            std::cerr << "Fehler: " << error.what() << '\n';
            return 1;
        }
        const int code =
            OldDbLift::run(arguments.at(0), arguments.at(1),
                           codePage.isEmpty() ? QStringLiteral("WINDOWS-1252") : codePage, std::cerr);
        engineLock.reset();  // a folder it made goes now: _Exit below runs no destructor
        // The restore's thread in the embedded engine may outlive its service's end; the
        // client library's unloading of the engine at exit then crashes the process (after
        // the new file is complete). The lift is done, so the process ends without unloading.
        std::cerr.flush();
        std::_Exit(code);
    }

    std::ios::sync_with_stdio(false);
    try {
        const OldDatabase database(arguments.at(0).toStdString());
        if (tablesOnly)
            OldDbReport::printTables(database, std::cout);
        else if (arguments.size() == 2)
            OldDbReport::printCsv(database, arguments.at(1).toStdString(), std::cout);
        else
            OldDbReport::printOverview(database, std::cout);
        std::cout.flush();
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << "Fehler: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
