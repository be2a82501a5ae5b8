/*
 * Lifts one old database file into a new file and reports on err. OldDatabase opens the old file,
 * OldFileSource feeds it to lift::Lift, and the LiftProgress callbacks print a line per relation,
 * per percent step and per converted text, while rowWritten counts rows for the closing line. Any
 * exception ends in one "Fehler:" line and exit code 1.
 */
#include "OldDbLift.h"

#include <QElapsedTimer>
#include <cstdio>

#include "Lift.h"
#include "OldDatabase.h"
#include "OldFileSource.h"

namespace OldDbLift {

int run(const QString& oldFile, const QString& newFile, const QString& codePage, std::ostream& err) {
    QElapsedTimer timer;
    timer.start();
    // Captured by reference, so relationStarted reports the running total of all rows written so
    // far.
    uint64_t rows = 0;
    try {
        const OldDatabase database(oldFile.toStdString());
        lift::OldFileSource source(database);
        lift::LiftProgress progress;
        progress.relationStarted = [&](const std::string& relation) {
            err << "Übertragen: Tabelle " << relation << " (bisher " << rows << " Zeilen)\n" << std::flush;
        };
        progress.rowWritten = [&] { ++rows; };
        progress.percent = [&](int percent) { err << "Fortschritt: " << percent << " %\n" << std::flush; };
        progress.textConverted = [&](const std::string& line) {
            err << "Hinweis: " << line << '\n' << std::flush;
        };
        lift::Lift(source, newFile, codePage).run(progress);
    } catch (const std::exception& error) {
        err << "Fehler: " << error.what() << '\n';
        return 1;
    }
    char seconds[32];
    // Milliseconds to seconds with one decimal, e.g. 2340 ms gives "2.3".
    std::snprintf(seconds, sizeof seconds, "%.1f", double(timer.elapsed()) / 1000.0);
    err << "Fertig: " << rows << " Zeilen in " << seconds << " s nach " << newFile.toStdString()
        << " übertragen\n";
    return 0;
}

}  // namespace OldDbLift
