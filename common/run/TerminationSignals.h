// Ctrl-C (SIGINT), SIGTERM and SIGHUP as a Qt signal on the thread that owns the object:
// the handler only writes the signal's number into a pipe, which a socket notifier reads.
// A SIGHUP that was ignored when the process started (nohup) stays ignored.
//
// The database client library installs handlers of its own for SIGINT and SIGTERM when it
// first connects; call reinstall() after the process's first database connection so that
// ours are the ones in force. One object at a time per process. The handlers outlive the
// object: signals that come after it are dropped, so the process ends the way it chose.
#pragma once

#include <QObject>

#include "Platform.h"

class QSocketNotifier;

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    void reinstall();
    // The first signal received, 0 while none came. Reads what has arrived, so it also
    // sees signals of a stretch without an event loop (caught is emitted for them now).
    int received();

    // 128 + the signal's number, the shell's exit code for a program ended by it.
    static int exitCodeFor(int signalNumber) { return 128 + signalNumber; }

signals:
    void caught(int signalNumber);

private:
    void readPipe();

    Platform::UniqueFd m_read;
    Platform::UniqueFd m_write;
    QSocketNotifier* m_notifier;
    int m_received = 0;
};
