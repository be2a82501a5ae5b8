// The launcher's window: the start page with the start-up check and the image options,
// the running page with the progress of both copy programs, the information page with
// the summary and the logs. The window only wires widgets to the logic objects
// (StartupCheck, MigrationControl, DbUpdateRun, LogMail); it decides nothing itself.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "LauncherFolders.h"
#include "MigrationControl.h"
#include "StartupCheck.h"

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class DbUpdateRun;
class LogMail;
class Rehearsal;
class MigMessageServer;
class TerminationSignals;

class TMigMainForm final : public QWidget, private MigrationView {
    Q_OBJECT
public:
    // instFolder: the folder of the installation, normally the program's own.
    explicit TMigMainForm(const QString& instFolder, QWidget* parent = nullptr);
    ~TMigMainForm() override;

    quint8 Status() const { return m_control->Status(); }
    void SetStatus(quint8 Value) { m_control->SetStatus(Value); }
    // Loads a log file of the installation folder into the log view.
    void SetLogFileName(const QString& AName);

    StartPage startPage() const { return m_startPage; }
    const MigrationControl& control() const { return *m_control; }
    MigrationControl& control() { return *m_control; }
    const LauncherFolders& folders() const { return m_folders; }

    // The handlers, public so that tests can drive them as the events would.
    void TimerTimer();
    void StartBtnClick();
    // The rehearsal: the same check, the copies in a scratch folder, Probelauf.txt at the end.
    void RehearsalBtnClick();
    // After a rehearsal: back to the start page as it was before it, for a real run or another
    // rehearsal.
    void BackBtnClick();
    void CancelBtnClick();
    void SendBtnClick();
    void dbUpdateBtnClick();
    void dbUpdateProcessTerminate(int exitCode);
    void rbAllImagesClick();
    void LoadLogBtnClick(int tag);
    void WMCopyData(qint32 msgId, quint8 status, const QString& text);
    // The progress channel has failed: nothing arrives from the copy programs any more.
    void progressChannelLost(const QString& text);
    // SIGTERM, SIGHUP or Ctrl-C: closes an open question as "Nein", cancels a running
    // migration as if confirmed, then closes.
    void terminationRequested(int signalNumber);
    // 0, or 128 + the number of the signal that closed the window.
    int exitCode() const { return m_exitCode; }
    bool updateRunning() const;

    void ShowInfo(const QStringList& lines);
    void AddInfoLine(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // MigrationView
    int imageOption() const override;
    void AddProgressLine(int program, const QString& text) override;
    void LoadDataLog() override;
    void ShowPage(const PageState& state) override;
    void ShowError(const QString& text) override;
    void ShowProgress(int program, const ProgressState& state) override;
    bool ConfirmShortSpace(const QString& text) override;

    void FormCreate();
    QWidget* createStartPage();
    QWidget* createRunningPage();
    QWidget* createInfoPage();
    QWidget* createButtonBar();
    QFrame* createProcessPanel(int program, QListWidget*& list);
    QWidget* createProgressRow(int program, QWidget* panel);
    void pnlRunningResize();
    void showStartPageState(StartPage page, const QStringList& keptDatabases);
    // The start page's controls for page; lockStartPage takes every one of them away while a
    // rehearsal prepares (none of them may act on the installation then).
    void enableStartPage(StartPage page);
    void lockStartPage();
    // A rehearsal that ended before its programs ran: its report, and the start page again.
    void rehearsalEndedEarly();
    // The folder a log of the information page is read from: the installation's, or the
    // rehearsal's own after one; empty when the rehearsal's could not be kept.
    QString logFolder(const QString& name) const;
    template <class F>
    void guarded(F&& f);

    LauncherFolders m_folders;
    StartPage m_startPage = StartPage::Checking;

    // start page
    QStackedWidget* PageControl = nullptr;
    QPlainTextEdit* JvMemo = nullptr;
    QWidget* pnlOpt = nullptr;
    QRadioButton* rbAllImages = nullptr;
    QRadioButton* rbSelectedImages = nullptr;
    QComboBox* cbImageOption = nullptr;
    // running page
    QWidget* pnlRunning = nullptr;
    QFrame* Process1Panel = nullptr;
    QFrame* Process2Panel = nullptr;
    QListWidget* lbProcess1 = nullptr;
    QListWidget* lbProcess2 = nullptr;
    // under each caption: the share done and the remaining time, shown with the first progress record
    QWidget* m_progressRow[2] = {};
    QProgressBar* m_progressBar[2] = {};
    QLabel* m_remaining[2] = {};
    // information page
    QLabel* lblInfo = nullptr;
    QWidget* pnlLog = nullptr;
    QToolButton* LoadLogBtn = nullptr;
    QToolButton* LogImgLogBtn = nullptr;
    QToolButton* ReportBtn = nullptr;
    QToolButton* RehearsalReportBtn = nullptr;
    QButtonGroup* logButtons = nullptr;
    QPlainTextEdit* LogFile = nullptr;
    // button bar
    QPushButton* CancelBtn = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* RehearsalBtn = nullptr;
    QPushButton* SendBtn = nullptr;
    QPushButton* dbUpdateBtn = nullptr;
    QPushButton* BackBtn = nullptr;
    QString m_memoBeforeRehearsal;  // the start page's memo, shown again after the rehearsal

    QTimer* Timer = nullptr;
    MigMessageServer* m_messages = nullptr;
    QString m_channelError;  // why the progress channel could not be opened
    TerminationSignals* m_signals = nullptr;
    int m_exitCode = 0;
    // Before the control: its copy programs are ended before the scratch folder goes.
    std::unique_ptr<Rehearsal> m_rehearsal;
    std::unique_ptr<MigrationControl> m_control;
    std::unique_ptr<DbUpdateRun> DBUpdateProcess;
    std::unique_ptr<LogMail> m_mail;
};
