// How the launcher's children relate to it. The copy programs die with the launcher, so
// no orphan keeps the databases open; the mail program is the user's and outlives it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "Platform.h"

class QProcess;
class QSocketNotifier;

// The process started next by process is killed when this process ends, however it
// ends (also by SIGKILL), and runs in a process group of its own: a Ctrl-C in the
// terminal reaches only this process, which then stops its children itself, so a child
// never dies of the signal before this process has seen it. Call before start().
void EndWithParent(QProcess& process);

// The environment for a program of the suite that this process starts: its own, less every
// variable of the suite (OV_...) that a shell may have left there, so that nothing set by
// hand changes a real run (OV_REHEARSAL_DIR would turn it into a rehearsal). Kept are the
// progress socket this process listens on (OV_MIGMSG_SOCKET) and the hooks of the tests and
// benchmarks that change when or how fast a program works, never what it writes
// (OV_IMGCOPY_DELAY_MS, OV_PHASE_TIMES, OV_DSQL_INSERTS). The caller adds what it means the
// child to have.
QProcessEnvironment SuiteChildEnvironment();

// A program started in a session of its own, with no standard input and its output
// discarded. Nobody waits for it: destroying the object neither stops the program nor
// waits for its end. While the object lives, finished reports the end.
class DetachedProcess final : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error with the system's text (only) if the program cannot be
    // started.
    DetachedProcess(const QString& program, const QStringList& arguments, QObject* parent = nullptr);
    ~DetachedProcess() override;

    bool running() const { return m_running; }

signals:
    // exitCode is -1 for a program ended by a signal; errorText is what it wrote to
    // standard error.
    void finished(int exitCode, const QString& errorText);

private:
    void collect();

    qint64 m_pid = -1;
    Platform::UniqueFd m_ended;        // readable once the program has ended
    Platform::UniqueFd m_errorOutput;  // an unnamed file that receives its standard error
    QSocketNotifier* m_notifier = nullptr;
    bool m_running = true;
};
