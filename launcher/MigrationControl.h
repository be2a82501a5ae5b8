// The run of a migration: the launcher's Status with its status handler, the two copy
// programs as child processes, their progress messages and their ends. Whatever is
// shown goes through MigrationView, so the same control drives the window and the
// unattended mode.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "EngineLockFolder.h"
#include "LauncherFolders.h"
#include "MigProgress.h"
#include "PageState.h"
#include "ProgressEstimate.h"

class QProcess;
class Rehearsal;

class MigrationView {
public:
    virtual ~MigrationView() = default;
    // The age limit chosen on the start page: -1 all images, 0, 1, 2 for 3, 6, 12 months.
    virtual int imageOption() const = 0;
    // program: a CopyProgram.
    virtual void AddProgressLine(int program, const QString& text) = 0;
    // Shows ovData.log; may throw if the file exists but cannot be read.
    virtual void LoadDataLog() = 0;
    virtual void ShowPage(const PageState& state) = 0;
    // The general error handler, for errors of events that nobody else catches.
    virtual void ShowError(const QString& text) = 0;
    // How far a copy program is (its progress records); nothing by default.
    virtual void ShowProgress(int program, const ProgressState& state) {}
    // The disk looks too small for the new databases (text names both figures): true to
    // start all the same.
    virtual bool ConfirmShortSpace(const QString& text) = 0;
};

// Titles of the two copy programs, as their lists and the unattended output name them.
QString ProgramTitle(int program);

class MigrationControl final : public QObject {
    Q_OBJECT
public:
    MigrationControl(LauncherFolders folders, MigrationView& view, QObject* parent = nullptr);
    ~MigrationControl() override;

    quint8 Status() const { return FStatus; }
    // Stores the value, then runs the status handler; throws what StartMigration throws.
    void SetStatus(quint8 Value);

    // One progress record of a copy program (ids other than the two known are ignored).
    void WMCopyData(qint32 msgId, quint8 status, const QString& text);

    void StopProcesses();
    // The window may close unless the copy programs run.
    bool FormCloseQuery() const { return FStatus != RunStatus::Running; }
    // Ends whatever still runs (the window closes).
    void FormClose();

    // After the run the summary agrees with the verification report: a program counts as
    // successful only when its part of the report says so too, whatever its records said.
    PageState pageState(int page) const;

    quint8 p1State() const { return Fp1State; }
    quint8 p2State() const { return Fp2State; }
    quint8 dataStatus() const { return FDataStatus; }
    quint8 imgStatus() const { return FImgStatus; }
    // True while a copy process has not yet been reported as ended.
    bool processesRunning() const;
    // Whether processId is one of the copy programs this control started and that still runs:
    // the only processes whose progress records count.
    bool startedProcess(qint64 processId) const;
    // The next run is this rehearsal (null: a real migration): the copy programs work in its
    // scratch folder, a program that fails leaves the other one running, and at the end, once
    // both have ended, the rehearsal writes its report before the information page shows.
    void setRehearsal(Rehearsal* rehearsal) { m_rehearsal = rehearsal; }
    // Back to the start page after a run that changed nothing (a rehearsal): the bookkeeping
    // as before the first run, no rehearsal. Throws std::logic_error while a program runs.
    void resetForNextRun();
    // The clock of the remaining-time estimate, in milliseconds; tests set their own.
    void setClock(std::function<qint64()> nowMs) { m_clock = std::move(nowMs); }

signals:
    void statusChanged(quint8 status);
    // A copy process has ended (after the bookkeeping and any status change it caused).
    void processEnded();

private:
    void StartMigration();
    bool spaceConfirmed();
    void startProgram(QProcess& process, const QString& name, quint8& state);
    // The termination handlers of the two process runners: both are programEnded.
    void Process1Terminate();
    void Process2Terminate();
    // Whichever copy program ends second moves a running migration to Finished.
    void programEnded(const QProcess& sender);
    void ShowPage(int page);
    void endRehearsal();
    // Once both copy programs of a real run have ended: Pruefbericht.txt from their parts.
    void writeRunEndReport();

    LauncherFolders m_folders;
    MigrationView& m_view;
    // The engine's lock folder of the copy programs of this run.
    std::unique_ptr<EngineLockFolder> m_programsLock;
    std::unique_ptr<QProcess> Process1;
    std::unique_ptr<QProcess> Process2;
    quint8 FStatus = RunStatus::Start;
    quint8 Fp1State = 0;
    quint8 Fp2State = 0;
    quint8 FDataStatus = 0;
    quint8 FImgStatus = 0;
    ProgressEstimate m_progress[2];
    std::function<qint64()> m_clock;
    Rehearsal* m_rehearsal = nullptr;
};
