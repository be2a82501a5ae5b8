// Lifts a database the engine can open into a new file: the stream written from the engine's
// rows and handed to the engine's restore, as the lift of an old file does with the reader.
// Prints the seconds, the rows and the restore's last line.
//
//   bench_lift <database> <new file>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "EngineSource.h"
#include "Lift.h"
#include "db/Connection.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: bench_lift <Datenbank> <neue Datei>\n");
        return 2;
    }
    try {
        db::Connection connection;
        connection.setDatabase(QString::fromLocal8Bit(argv[1]));
        connection.setDialect(3);
        connection.setCharset(QStringLiteral("NONE"));
        connection.connect();
        lift::EngineSource source(connection);
        QElapsedTimer timer;
        timer.start();
        unsigned long long rows = 0;
        QString last;
        lift::LiftProgress progress;
        progress.rowWritten = [&] { ++rows; };
        progress.restoreLine = [&](const QString& line) { last = line; };
        lift::Lift(source, QString::fromLocal8Bit(argv[2])).run(progress);
        std::printf("%.2f s, %llu Zeilen, %s\n", timer.elapsed() / 1000.0, rows, qPrintable(last.trimmed()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Fehler: %s\n", e.what());
        return 1;
    }
}
