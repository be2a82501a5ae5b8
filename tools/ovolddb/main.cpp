// ovOldDb: what an old database file holds, read without an engine (for support and for us).
#include <iostream>

#include "CommandLine.h"
#include "OldDatabase.h"
#include "OldDbReport.h"

int main(int argc, char* argv[]) {
    const CommandLineSpec spec{
        QStringLiteral("ovOldDb"),
        QStringLiteral("[--tables] DATEI [TABELLE]"),
        QStringLiteral("Liest eine alte Firebird-Datenbankdatei (ODS 10.0 bis 12.0) ohne Datenbankserver und "
                       "ändert sie nicht. Ohne Tabelle: Kopfdaten, jede Tabelle mit ihren Zeilen und die "
                       "Generatoren. Mit Tabelle: deren Zeilen als CSV (UTF-8, mit Kopfzeile)."),
        {{QStringLiteral("--tables"), QString(),
          QStringLiteral("nur eine Zeile je Tabelle: NAME<TAB>ZEILEN, nach Namen sortiert")}},
        {QStringLiteral("0  Erfolg"),
         QStringLiteral("1  die Datei kann nicht gelesen werden oder wird abgelehnt"),
         QStringLiteral("2  falsche Befehlszeile")},
        2};
    QStringList arguments = ArgumentsOf(argc, argv);
    if (const auto answered = AnswerCommandLine(spec, arguments)) return *answered;
    const bool tablesOnly = arguments.removeAll(QStringLiteral("--tables")) > 0;
    if (arguments.isEmpty() || (tablesOnly && arguments.size() != 1)) {
        std::cerr << "ovOldDb: "
                  << (arguments.isEmpty() ? "es fehlt die Datei" : "--tables nimmt nur eine Datei")
                  << " (--help zeigt die Aufrufe)\n";
        return kCommandLineError;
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
