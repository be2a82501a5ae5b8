// The structure updater's work behind its window: the settings file, the connection
// with its version gate, the run status with its exit code, the update run (one script
// per version step, each in its own transaction) and the log file. The window only
// shows rows, forwards key presses and closes when told (UpdateView).
//
// Order of events: FormCreate reads dbUpd.Ini, connects and judges the version; when an
// update is needed StartTimer fires once and runs it; every outcome starts CloseTimer,
// which closes the window at its fifth tick; a key closes it at once unless a run is on.
//
// In a rehearsal (OV_REHEARSAL_DIR, the launcher's scratch folder, given the copy of the
// database) every statement runs on its own and one that fails is listed and passed over,
// as are a script that fails or is missing; the log and the list go into the scratch folder.
#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

#include "IniFile.h"
#include "ProblemList.h"
#include "RehearsalFolder.h"
#include "ScriptRunner.h"
#include "UpdateLog.h"
#include "UpdateStatus.h"
#include "UpdateView.h"
#include "db/Connection.h"
#include "db/Transaction.h"
#include "ovConfig.h"

class DBUpdater final {
public:
    // AProgramFolder ends with "/"; AArguments are the command-line arguments after the
    // program name (only the first one is read).
    DBUpdater(UpdateView& AView, const QString& AProgramFolder, const QStringList& AArguments);
    DBUpdater(const DBUpdater&) = delete;
    DBUpdater& operator=(const DBUpdater&) = delete;
    ~DBUpdater();  // FormDestroy: frees the store, disconnects; the log is not written again

    void FormCreate();
    void StartTimerTimer();
    void CloseTimerTimer();
    void FormKeyDown();  // any key: closes the window unless the update is running

    TUpdateStatus status() const { return FStatus; }
    int exitCode() const { return m_exitCode; }
    const QStringList& logLines() const { return FLogLines.lines(); }
    qint32 dbVersion() const { return FDBVersion; }
    bool startTimerActive() const { return StartTimer.isActive(); }
    bool closeTimerActive() const { return CloseTimer.isActive(); }
    QString logFileName() const { return FLogFileName; }

private:
    void IBDBAfterConnect();
    void AddToList(const QString& AText) { m_view.AddToList(AText); }
    void AddToLog(const QString& AText) { FLogLines.AddToLog(AText); }
    void SetStatus(TUpdateStatus AStatus);

    void RunUpdate();
    QString GetScriptName(qint32 AVersion) const;
    bool RunScript(const QString& AFileName);
    void IBScriptError(const ScriptRunner::ErrorDetails& ADetails);
    // The transaction's start, commit and rollback report database errors to IBScriptError.
    template <typename Action>
    void transactionStep(Action action);

    void closeWindow();
    // General error handler: the error's text in a message box.
    void showError(const std::exception& error) const;

    UpdateView& m_view;

    // Components. The connection comes first: everything after it is freed before it.
    db::Connection IBDB;
    db::Transaction m_defaultTrans;  // the connection's own snapshot transaction
    db::Transaction IBOTrans;
    ScriptRunner IBScript;
    QTimer StartTimer;
    QTimer CloseTimer;

    std::unique_ptr<TovConfig> FConfig;
    IniFile FIniFile;
    TUpdateStatus FStatus = usIdle;
    qint32 FCloseCount = 0;
    qint32 FMinVersion = 0;
    qint32 FDBVersion = 0;
    qint32 FVersion = 0;
    UpdateLog FLogLines;
    QString FSeparator;
    QString FScriptFile;
    QString FProgramFolder;
    QString FScriptsFolder;
    QString FLogFileName;

    QStringList m_arguments;
    int m_exitCode = 0;
    std::optional<RehearsalFolder> m_rehearsal;
    std::unique_ptr<ProblemList> m_problems;
};

// The text of an error as one line of the list and the log.
QString ErrorText(const std::exception& AError);
