// The run of the structure updater ovDBUpdate on the old main database. The program and
// the database path travel as two separate arguments, so an installation folder whose
// path contains a blank is passed on whole. The updater's output is discarded; its exit
// code alone decides: 0 the database is current now, anything else failed.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "EngineLockFolder.h"
#include "LauncherFolders.h"

class QProcess;

struct UpdateCommand {
    QString program;
    QStringList arguments;
};

UpdateCommand DbUpdateCommand(const LauncherFolders& folders);

inline const QString kDbUpdateFailed =
    QStringLiteral("Beim Datenbankupdate ist ein Fehler aufgetreten. Das Programm wird beendet.");

class DbUpdateRun final : public QObject {
    Q_OBJECT
public:
    explicit DbUpdateRun(LauncherFolders folders, QObject* parent = nullptr);
    ~DbUpdateRun() override;

    // Starts the updater and returns at once. Throws std::runtime_error if it is
    // already running or cannot be started.
    void start();
    bool running() const;

    // Without a usable display the updater's window cannot open: it is then drawn offscreen
    // (the unattended mode, started from a remote shell or with a dead DISPLAY). Off by default.
    void setRenderOffscreenWithoutDisplay(bool on) { m_offscreenWithoutDisplay = on; }

    // A rehearsal: the updater works on the copy of the old main database in the scratch
    // folder and writes its log and its problem list there.
    void setRehearsal(const LauncherFolders& scratch) { m_scratch = scratch; }

signals:
    // The updater has ended; a crash counts as a failure (exit code -1).
    void finished(int exitCode);

private:
    LauncherFolders m_folders;
    // The engine's lock folder of the updater's run; it outlives the process.
    std::unique_ptr<EngineLockFolder> m_updaterLock;
    std::unique_ptr<QProcess> m_process;
    bool m_offscreenWithoutDisplay = false;
    std::optional<LauncherFolders> m_scratch;
};
