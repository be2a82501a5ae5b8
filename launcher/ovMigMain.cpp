/*
 * Builds the launcher window as three stacked pages (start, running, information) over a button
 * bar and serves as the MigrationView that MigrationControl drives. The constructor creates the
 * control, the structure updater and the mail sender, and starts a 500 ms timer whose single tick
 * runs the start-up check and stores its result in m_startPage, which then decides what the start
 * page offers. Start and Probelauf hand the run to the control; records from MigMessageServer go
 * to the control, which calls back ShowPage, AddProgressLine and ShowProgress. A finished
 * rehearsal stays in m_rehearsal, supplying the logs, until BackBtnClick resets the window.
 */
#include "ovMigMain.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "CheckReport.h"
#include "DbUpdateRun.h"
#include "LogMail.h"
#include "LogView.h"
#include "MessageBox.h"
#include "MigMessageServer.h"
#include "Platform.h"
#include "Rehearsal.h"
#include "RehearsalReport.h"
#include "ScratchFolder.h"
#include "TerminationSignals.h"

namespace {

const QString kErrorTitle = QStringLiteral("Fehler");

// Returns a new layout holding only the widget, so one widget can get its own margins inside a
// vertical layout.
QBoxLayout* marginsAround(QWidget* widget, int left, int top, int right, int bottom) {
    auto* box = new QHBoxLayout;
    box->setContentsMargins(left, top, right, bottom);
    box->addWidget(widget);
    return box;
}

// Bar buttons share a height of 25 pixels; only the width varies with the caption.
QPushButton* barButton(QWidget* parent, const char* name, const QString& caption, int width) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(width, 25);
    return button;
}

// Read-only memos serve both the start page text and the log view.
QPlainTextEdit* plainMemo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    memo->setReadOnly(true);
    return memo;
}

}  // namespace

TMigMainForm::TMigMainForm(const QString& instFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_folders(LauncherFolders::forInstallation(instFolder)) {
    setObjectName(QStringLiteral("TMigMainForm"));
    setWindowTitle(QString::fromLatin1(Platform::kLauncherTitle));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    setFont(font);

    // The control reaches the window only through its MigrationView side.
    m_control = std::make_unique<MigrationControl>(m_folders, static_cast<MigrationView&>(*this));
    DBUpdateProcess = std::make_unique<DbUpdateRun>(m_folders);
    m_mail = std::make_unique<LogMail>(m_folders.inst);
    // The updater's end rebuilds the start page through dbUpdateProcessTerminate.
    connect(DBUpdateProcess.get(), &DbUpdateRun::finished, this, &TMigMainForm::dbUpdateProcessTerminate);
    connect(m_mail.get(), &LogMail::failed, this,
            [](const QString& message) { ShowErrorBox(kErrorTitle, message); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addWidget(createStartPage());
    PageControl->addWidget(createRunningPage());
    PageControl->addWidget(createInfoPage());
    // LauncherPage values are used directly as stack indices, so the order of the three addWidget
    // calls must match them.
    PageControl->setCurrentIndex(LauncherPage::Start);
    layout->addLayout(marginsAround(PageControl, 3, 3, 3, 3));
    layout->addWidget(createButtonBar());

    resize(640, 480);
    // Centred on the primary screen when there is one; without a screen the window keeps its
    // default position.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // The timer puts the start-up check off until the event loop runs, so the window can appear
    // first; TimerTimer stops it after the first tick.
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, &TMigMainForm::TimerTimer);
    Timer->start();

    // Runs after the widgets exist, because it sets up the message server whose records reach the
    // view and may post error boxes.
    FormCreate();
}

TMigMainForm::~TMigMainForm() = default;

template <class F>
void TMigMainForm::guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TMigMainForm::FormCreate() {
    // A rehearsal killed with its launcher left its scratch folder behind.
    ScratchFolder::removeLeftovers(m_folders);
    QStringList errors;
    // A folder that the file cannot name is reported by the start-up check.
    if (DatabasesConfProblem(m_folders).isEmpty()) {
        try {
            WriteDatabasesConf(m_folders);
        } catch (const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        }
    }
    m_messages = new MigMessageServer(this);
    // Only the copy programs of our own run may move what the window shows.
    m_messages->setSenderCheck([this](qint64 pid) { return m_control->startedProcess(pid); });
    connect(m_messages, &MigMessageServer::recordReceived, this, &TMigMainForm::WMCopyData);
    connect(m_messages, &MigMessageServer::channelLost, this, &TMigMainForm::progressChannelLost);
    try {
        m_messages->listenForChildren();
    } catch (const std::exception& e) {
        // Kept rather than shown: TimerTimer reads it and puts the start page into the
        // cannot-start state.
        m_channelError = QString::fromUtf8(e.what());
    }
    m_signals = new TerminationSignals(this);
    connect(m_signals, &TerminationSignals::caught, this, &TMigMainForm::terminationRequested);
    // Shown once the window is on the screen; the start-up check runs all the same.
    if (!errors.isEmpty())
        QTimer::singleShot(0, this, [this, errors] {
            for (const QString& e : errors) ShowError(e);
        });
}

// ------------------------------------------------------------------------ layout

QWidget* TMigMainForm::createStartPage() {
    auto* tsStart = new QWidget;
    tsStart->setObjectName(QStringLiteral("tsStart"));
    auto* layout = new QVBoxLayout(tsStart);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    JvMemo = plainMemo(tsStart, "JvMemo");
    JvMemo->setFixedHeight(200);
    JvMemo->setFrameShape(QFrame::NoFrame);
    JvMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    JvMemo->setFocusPolicy(Qt::NoFocus);
    JvMemo->viewport()->setAutoFillBackground(false);
    // The memo takes the window colour as its base so it reads as plain text, not as an input
    // field.
    QPalette memoPalette = JvMemo->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Window));
    JvMemo->setPalette(memoPalette);
    layout->addWidget(JvMemo);

    pnlOpt = new QWidget(tsStart);
    pnlOpt->setObjectName(QStringLiteral("pnlOpt"));
    pnlOpt->setFixedHeight(199);
    auto* opt = new QVBoxLayout(pnlOpt);
    opt->setContentsMargins(0, 0, 0, 0);
    opt->setSpacing(0);
    auto* Label1 = new QLabel(
        QStringLiteral(
            "Die Bilderdatenbank kann bei der Migration verkleinert werden. Wählen sie hier die ob sie "
            "alle Bilder übernehmen wollen oder nur Bilder von im Bestand befindlichen Ersatzteilen."),
        pnlOpt);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setFixedHeight(50);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    opt->addLayout(marginsAround(Label1, 5, 0, 0, 0));

    rbAllImages = new QRadioButton(QStringLiteral("Alle Bilder übernehmen"), pnlOpt);
    rbAllImages->setObjectName(QStringLiteral("rbAllImages"));
    // All images is the default, matching image option -1 with no combo box entry selected.
    rbAllImages->setChecked(true);
    opt->addLayout(marginsAround(rbAllImages, 5, 10, 10, 5));
    rbSelectedImages = new QRadioButton(
        QStringLiteral("Nur Bilder von Ersatzteilen im Lager oder deren Verkauf nicht älter ist als..."),
        pnlOpt);
    rbSelectedImages->setObjectName(QStringLiteral("rbSelectedImages"));
    opt->addLayout(marginsAround(rbSelectedImages, 5, 10, 10, 5));

    cbImageOption = new QComboBox(pnlOpt);
    cbImageOption->setObjectName(QStringLiteral("cbImageOption"));
    cbImageOption->addItems(
        {QStringLiteral("3 Monate"), QStringLiteral("6 Monate"), QStringLiteral("12 Monate")});
    // -1 selects no entry, which imageOption reports as all images.
    cbImageOption->setCurrentIndex(-1);
    cbImageOption->setEnabled(false);
    cbImageOption->setFixedWidth(191);
    auto* indent = new QHBoxLayout;
    indent->setContentsMargins(50, 0, 0, 0);
    indent->addWidget(cbImageOption);
    indent->addStretch();
    opt->addLayout(indent);
    opt->addStretch();
    // Both buttons run the handler; toggled covers checking by keyboard as well as by click.
    connect(rbAllImages, &QRadioButton::toggled, this, &TMigMainForm::rbAllImagesClick);
    // The options panel stays hidden until the start-up check reports Ready.
    pnlOpt->hide();
    layout->addWidget(pnlOpt);
    layout->addStretch();
    return tsStart;
}

// Builds one program's panel with caption bar, hidden progress row and list; the list pointer is
// handed back through the reference.
QFrame* TMigMainForm::createProcessPanel(int program, QListWidget*& list) {
    const QString name = QStringLiteral("Process%1Panel").arg(program);
    auto* panel = new QFrame;
    panel->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QLabel(ProgramTitle(program), panel);
    // ShowPage finds this label by the panel's name plus "Caption", so the two names must stay in
    // step.
    bar->setObjectName(name + QStringLiteral("Caption"));
    bar->setFixedHeight(20);
    bar->setContentsMargins(4, 0, 4, 0);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, QColor(0xab, 0xab, 0xab));  // application workspace
    barPalette.setColor(QPalette::WindowText, Qt::black);             // caption text
    bar->setPalette(barPalette);
    layout->addWidget(bar);
    layout->addWidget(createProgressRow(program, panel));
    list = new QListWidget(panel);
    list->setFrameShape(QFrame::NoFrame);
    list->setUniformItemSizes(true);
    // Fixed 14-pixel items keep the list compact, and uniform sizes spare measuring each item of a
    // long list.
    list->setStyleSheet(QStringLiteral("QListWidget::item { height: 14px; padding: 0px; }"));
    layout->addWidget(list);
    return panel;
}

QWidget* TMigMainForm::createProgressRow(int program, QWidget* panel) {
    auto* row = new QWidget(panel);
    row->setObjectName(QStringLiteral("pnlProgress%1").arg(program));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(8);
    auto* bar = new QProgressBar(row);
    bar->setObjectName(QStringLiteral("pbProcess%1").arg(program));
    bar->setRange(0, 100);
    bar->setFormat(QStringLiteral("%p %"));
    bar->setFixedHeight(16);
    auto* remaining = new QLabel(row);
    remaining->setObjectName(QStringLiteral("lblRemaining%1").arg(program));
    remaining->setFixedWidth(150);
    layout->addWidget(bar);
    layout->addWidget(remaining);
    // Hidden until the program reports how far it is: one that never does keeps its plain list.
    row->hide();
    // Stored at program - 1, so program is 1 or 2; ShowProgress and BackBtnClick index the same
    // three arrays.
    m_progressRow[program - 1] = row;
    m_progressBar[program - 1] = bar;
    m_remaining[program - 1] = remaining;
    return row;
}

QWidget* TMigMainForm::createRunningPage() {
    auto* tsRunning = new QWidget;
    tsRunning->setObjectName(QStringLiteral("tsRunning"));
    auto* layout = new QVBoxLayout(tsRunning);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlRunning = new QWidget(tsRunning);
    pnlRunning->setObjectName(QStringLiteral("pnlRunning"));
    layout->addWidget(pnlRunning);

    // No layout: pnlRunningResize places both panels, so they never push the window larger.
    Process1Panel = createProcessPanel(CopyProgram::Data, lbProcess1);
    lbProcess1->setObjectName(QStringLiteral("lbProcess1"));
    Process2Panel = createProcessPanel(CopyProgram::Images, lbProcess2);
    lbProcess2->setObjectName(QStringLiteral("lbProcess2"));
    // Reparented without a layout; pnlRunningResize places them when the event filter sees
    // pnlRunning resized.
    Process1Panel->setParent(pnlRunning);
    Process2Panel->setParent(pnlRunning);
    pnlRunning->installEventFilter(this);
    return tsRunning;
}

QWidget* TMigMainForm::createInfoPage() {
    auto* tsInfo = new QWidget;
    tsInfo->setObjectName(QStringLiteral("tsInfo"));
    auto* layout = new QVBoxLayout(tsInfo);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    lblInfo = new QLabel(tsInfo);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setFixedHeight(30);
    lblInfo->setWordWrap(false);
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = lblInfo->font();
    bold.setBold(true);
    lblInfo->setFont(bold);
    auto* infoBox = new QVBoxLayout;
    infoBox->setContentsMargins(5, 10, 5, 10);
    infoBox->addWidget(lblInfo);
    layout->addLayout(infoBox);

    pnlLog = new QWidget(tsInfo);
    pnlLog->setObjectName(QStringLiteral("pnlLog"));
    auto* logLayout = new QVBoxLayout(pnlLog);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    auto* pnlLogBtn = new QWidget(pnlLog);
    pnlLogBtn->setObjectName(QStringLiteral("pnlLogBtn"));
    pnlLogBtn->setFixedHeight(35);
    auto* buttons = new QHBoxLayout(pnlLogBtn);
    buttons->setContentsMargins(5, 5, 5, 5);
    buttons->setSpacing(5);
    logButtons = new QButtonGroup(this);
    logButtons->setExclusive(true);
    const auto logButton = [&](const char* name, const QString& caption, int tag) {
        auto* b = new QToolButton(pnlLogBtn);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setCheckable(true);
        b->setFixedSize(100, 25);
        logButtons->addButton(b, tag);  // the id is the button's tag
        buttons->addWidget(b);
        return b;
    };
    // The ids 1 to 4 select the file in LoadLogBtnClick.
    LoadLogBtn = logButton("LoadLogBtn", QStringLiteral("Daten Logdatei"), 1);
    LogImgLogBtn = logButton("LogImgLogBtn", QStringLiteral("Bilder Logdatei"), 2);
    ReportBtn = logButton("ReportBtn", QStringLiteral("Prüfbericht"), 3);
    RehearsalReportBtn = logButton("RehearsalReportBtn", QStringLiteral("Probelauf"), 4);
    // The exclusive group starts with the data log checked, matching LoadDataLog, which loads
    // ovData.log.
    LoadLogBtn->setChecked(true);
    buttons->addStretch();
    connect(logButtons, &QButtonGroup::idClicked, this, &TMigMainForm::LoadLogBtnClick);
    logLayout->addWidget(pnlLogBtn);

    LogFile = plainMemo(pnlLog, "LogFile");
    LogFile->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogFile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogFile->setFocusPolicy(Qt::ClickFocus);  // skipped by the Tab key
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPixelSize(12);
    LogFile->setFont(fixed);
    logLayout->addLayout(marginsAround(LogFile, 5, 5, 5, 5));
    layout->addWidget(pnlLog);
    return tsInfo;
}

QWidget* TMigMainForm::createButtonBar() {
    auto* pnlStart = new QWidget(this);
    pnlStart->setObjectName(QStringLiteral("pnlStart"));
    pnlStart->setFixedHeight(37);
    auto* layout = new QVBoxLayout(pnlStart);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bevel = new QFrame(pnlStart);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(5, 4, 5, 4);
    buttons->setSpacing(5);
    buttons->addStretch();
    dbUpdateBtn = barButton(pnlStart, "dbUpdateBtn", QStringLiteral("Datenbank-Update"), 120);
    BackBtn = barButton(pnlStart, "BackBtn", QStringLiteral("Zur Startseite"), 100);
    SendBtn = barButton(pnlStart, "SendBtn", QStringLiteral("Senden"), 75);
    RehearsalBtn = barButton(pnlStart, "RehearsalBtn", QStringLiteral("Probelauf"), 75);
    StartBtn = barButton(pnlStart, "StartBtn", QStringLiteral("Start"), 75);
    CancelBtn = barButton(pnlStart, "CancelBtn", QStringLiteral("Abbrechen"), 75);
    // The order of addition is the order on the bar, to the right of the stretch.
    for (QPushButton* b : {dbUpdateBtn, BackBtn, SendBtn, RehearsalBtn, StartBtn, CancelBtn})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // At first only Probelauf, Start and Abbrechen show, and Start and Probelauf stay disabled
    // until the check ends.
    dbUpdateBtn->hide();
    BackBtn->hide();
    SendBtn->hide();
    StartBtn->setEnabled(false);
    RehearsalBtn->setEnabled(false);
    connect(RehearsalBtn, &QPushButton::clicked, this, &TMigMainForm::RehearsalBtnClick);
    connect(BackBtn, &QPushButton::clicked, this, &TMigMainForm::BackBtnClick);
    connect(dbUpdateBtn, &QPushButton::clicked, this, &TMigMainForm::dbUpdateBtnClick);
    connect(SendBtn, &QPushButton::clicked, this, &TMigMainForm::SendBtnClick);
    connect(StartBtn, &QPushButton::clicked, this, &TMigMainForm::StartBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TMigMainForm::CancelBtnClick);
    return pnlStart;
}

// ----------------------------------------------------------------- start page

void TMigMainForm::ShowInfo(const QStringList& lines) {
    JvMemo->clear();
    JvMemo->setPlainText(lines.join(u'\n'));
}

void TMigMainForm::AddInfoLine(const QString& text) { JvMemo->appendPlainText(text); }

void TMigMainForm::TimerTimer() {
    JvMemo->clear();
    Timer->stop();  // the check runs once per start
    if (!m_channelError.isEmpty()) {
        // Without the progress channel nobody would see how a run ends.
        AddInfoLine(m_channelError);
        AddInfoLine(kCannotStart);
        showStartPageState(StartPage::CannotStart, {});
        return;
    }
    guarded([this] {
        StartupCheck check(m_folders, [this](const QString& line) { AddInfoLine(line); });
        // Check errors go to boxes, while the lines it prints go to the memo as it works.
        const StartPage page = check.run([](const QString& error) { ShowErrorBox(kErrorTitle, error); });
        // Runs only if the check did not throw; after an exception the start page keeps its
        // disabled buttons.
        showStartPageState(page, check.keptDatabases());
    });
    m_signals->reinstall();  // the database client has installed its own handlers by now
}

void TMigMainForm::showStartPageState(StartPage page, const QStringList& keptDatabases) {
    m_startPage = page;
    // For CannotStart the memo keeps what the check printed, which tells why.
    if (page == StartPage::UpdateNeeded || page == StartPage::Ready) {
        ShowInfo(page == StartPage::Ready ? Infos() : dbUpdateInfos());
        // The texts replace the memo; a database moved aside must still be mentioned.
        if (!keptDatabases.isEmpty()) AddInfoLine(QString());
        for (const QString& line : keptDatabases) AddInfoLine(line);
    }
    enableStartPage(page);
}

void TMigMainForm::enableStartPage(StartPage page) {
    StartBtn->setEnabled(page == StartPage::Ready);
    // A structure too old is rehearsed too, on a copy.
    RehearsalBtn->setEnabled(page == StartPage::Ready || page == StartPage::UpdateNeeded);
    // Enabled again after lockStartPage, but only visible for Ready.
    pnlOpt->setEnabled(true);
    pnlOpt->setVisible(page == StartPage::Ready);
    dbUpdateBtn->setEnabled(true);
    // The update button is offered only when the structure is too old.
    dbUpdateBtn->setVisible(page == StartPage::UpdateNeeded);
}

// Used while a rehearsal is being checked, so no second run or update can begin from the start
// page.
void TMigMainForm::lockStartPage() {
    StartBtn->setEnabled(false);
    RehearsalBtn->setEnabled(false);
    pnlOpt->setEnabled(false);
    dbUpdateBtn->setEnabled(false);
    dbUpdateBtn->hide();
}

void TMigMainForm::rbAllImagesClick() {
    // Choosing selected images preselects index 1 (6 Monate); going back to all images clears the
    // selection to -1.
    cbImageOption->setCurrentIndex(rbAllImages->isChecked() ? -1 : 1);
    cbImageOption->setEnabled(!rbAllImages->isChecked());
}

// -1, 0, 1, 2 stand for all, 3, 6 and 12 months, the same encoding as
// UnattendedOptions::imageOption.
int TMigMainForm::imageOption() const { return cbImageOption->currentIndex(); }

void TMigMainForm::dbUpdateBtnClick() {
    // Only from the start page of an installation that needs it, never beside a rehearsal.
    if (m_startPage != StartPage::UpdateNeeded || Status() != RunStatus::Start || m_rehearsal) return;
    // The updater runs on its own; dbUpdateProcessTerminate takes over when it finishes.
    guarded([this] { DBUpdateProcess->start(); });
}

bool TMigMainForm::updateRunning() const { return DBUpdateProcess->running(); }

void TMigMainForm::dbUpdateProcessTerminate(int exitCode) {
    // A failed update closes the window after the box; the close still passes closeEvent's query.
    if (exitCode != 0) {
        ShowErrorBox(kErrorTitle, kDbUpdateFailed);
        close();
        return;
    }
    // An updater may end with 0 and leave the structure as it was (no settings file, a
    // key pressed before it began): only the version read anew counts.
    const StartPage page = PageForVersion(CheckDBVersion(m_folders.oldMainDatabase()),
                                          [](const QString& error) { ShowErrorBox(kErrorTitle, error); });
    // Only the cannot-start case replaces the memo here; Ready and UpdateNeeded get their texts
    // from showStartPageState.
    if (page == StartPage::CannotStart) {
        ShowInfo({kCannotStart});
        dbUpdateBtn->hide();
    }
    showStartPageState(page, {});
}

// ------------------------------------------------------------------------ run

void TMigMainForm::StartBtnClick() {
    // If the control refuses to start, for example on too little space, the status stays Start and
    // the start page remains.
    guarded([this] { SetStatus(RunStatus::Start); });
    // Reinstalled after the start, as the database client may have replaced the handlers
    // meanwhile.
    m_signals->reinstall();
}

void TMigMainForm::RehearsalBtnClick() {
    if (Status() != RunStatus::Start || m_rehearsal) return;
    lockStartPage();
    // Saved so BackBtnClick can restore the start page text after the rehearsal.
    m_memoBeforeRehearsal = JvMemo->toPlainText();
    m_rehearsal = std::make_unique<Rehearsal>(m_folders);
    AddInfoLine(QString());
    try {
        const StartPage page =
            m_rehearsal->check([this](const QString& line) { AddInfoLine(line); },
                               [](const QString& error) { ShowErrorBox(kErrorTitle, error); },
                               [this](const QString& text) { return ConfirmShortSpace(text); });
        if (page == StartPage::UpdateNeeded) {
            AddInfoLine(QStringLiteral(
                "Die Aktualisierung der Datenbankstruktur wird an einer Kopie der ov.fdb geprobt..."));
            m_rehearsal->rehearseUpdate([](const QString& error) { ShowErrorBox(kErrorTitle, error); });
        }
        // Ready and UpdateNeeded go on to a rehearsal run; other pages leave the status at Start.
        if (page == StartPage::Ready || page == StartPage::UpdateNeeded) {
            m_control->setRehearsal(m_rehearsal.get());
            SetStatus(RunStatus::Start);
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        m_rehearsal->addProblem(QString::fromUtf8(e.what()));
    }
    // Status still Start means no copy program began, whether the check refused, threw or the
    // start was declined: the rehearsal is ended and reported here.
    if (Status() == RunStatus::Start) rehearsalEndedEarly();
    m_signals->reinstall();
}

void TMigMainForm::rehearsalEndedEarly() {
    // Detached first, so the control no longer points at the rehearsal reset below.
    m_control->setRehearsal(nullptr);
    try {
        m_rehearsal->finish(false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    AddInfoLine(QString());
    AddInfoLine(QStringLiteral("Der Probelauf endete, bevor die Kopierprogramme liefen: %1 (Probelauf.txt)")
                    .arg(m_rehearsal->outcome()));
    m_rehearsal.reset();
    // The start page returns to the state of the last real check.
    enableStartPage(m_startPage);
}

void TMigMainForm::BackBtnClick() {
    // Only after a finished rehearsal whose copy programs have all ended.
    if (!m_rehearsal || !m_rehearsal->finished() || m_control->processesRunning()) return;
    // Read before the reset below destroys the rehearsal.
    const QString outcome = m_rehearsal->outcome();
    guarded([this] { m_control->resetForNextRun(); });
    m_rehearsal.reset();
    // Lists and progress rows go back to the state createProgressRow left them in.
    for (QListWidget* list : {lbProcess1, lbProcess2}) list->clear();
    for (int i = 0; i < 2; ++i) {
        m_progressRow[i]->hide();
        m_progressBar[i]->setValue(0);
        m_remaining[i]->clear();
    }
    LogFile->clear();
    lblInfo->clear();
    LoadLogBtn->setChecked(true);
    pnlLog->show();
    // The caption the info page set is undone for the next run.
    CancelBtn->setText(QStringLiteral("Abbrechen"));
    BackBtn->hide();
    SendBtn->hide();
    StartBtn->show();
    RehearsalBtn->show();
    // The memo from before the rehearsal comes back, followed by one line on its outcome.
    ShowInfo({m_memoBeforeRehearsal});
    AddInfoLine(QString());
    AddInfoLine(QStringLiteral("Letzter Probelauf: %1 (Probelauf.txt)").arg(outcome));
    enableStartPage(m_startPage);
    PageControl->setCurrentIndex(LauncherPage::Start);
}

void TMigMainForm::terminationRequested(int signalNumber) {
    // Only the first signal decides the exit code.
    if (m_exitCode == 0) m_exitCode = TerminationSignals::exitCodeFor(signalNumber);
    // A question still open is answered "Nein" (nobody is left to answer it); the code that
    // asked goes on once this returns, as after a refusal.
    CloseOpenMessageBoxes();
    // As a confirmed cancel, and then the window closes.
    if (Status() == RunStatus::Running) guarded([this] { SetStatus(RunStatus::Cancelled); });
    // close() still passes through closeEvent and the control's FormCloseQuery.
    close();
}

void TMigMainForm::WMCopyData(qint32 msgId, quint8 status, const QString& text) {
    // Exceptions of the control while handling a record become error boxes instead of leaving the
    // slot.
    guarded([&] { m_control->WMCopyData(msgId, status, text); });
}

void TMigMainForm::progressChannelLost(const QString& text) {
    m_channelError = text;
    // During or after a run the reason goes into both program lists.
    if (Status() != RunStatus::Start) {
        // The lists would simply stop: say why, where the lines would have come.
        for (const int program : {CopyProgram::Data, CopyProgram::Images}) AddProgressLine(program, text);
        return;
    }
    if (Timer->isActive()) return;  // the start-up check still to come reports it
    AddInfoLine(QString());
    AddInfoLine(text);
    AddInfoLine(kCannotStart);
    showStartPageState(StartPage::CannotStart, {});
}

void TMigMainForm::AddProgressLine(int program, const QString& text) {
    QListWidget* list = program == CopyProgram::Data ? lbProcess1 : lbProcess2;
    list->addItem(text);
    // Selecting the last row scrolls the list to the newest line.
    list->setCurrentRow(list->count() - 1);
}

void TMigMainForm::ShowProgress(int program, const ProgressState& state) {
    // The row appears with the first report; a program that never reports keeps it hidden.
    m_progressRow[program - 1]->show();
    m_progressBar[program - 1]->setValue(state.percent);
    m_remaining[program - 1]->setText(RemainingText(state.remainingMinutes));
}

bool TMigMainForm::ConfirmShortSpace(const QString& text) {
    MessageRequest request;
    request.kind = MessageKind::Warning;
    request.title = QStringLiteral("Zu wenig Speicherplatz");
    // Asks about the rehearsal only while one is being checked; a finished rehearsal still kept
    // before Back is pressed no longer counts.
    request.text = text + (m_rehearsal && !m_rehearsal->finished()
                               ? QStringLiteral("\n\nSoll der Probelauf trotzdem gestartet werden?")
                               : QStringLiteral("\n\nSoll die Migration trotzdem gestartet werden?"));
    request.buttons = {MessageButton::Yes, MessageButton::No};
    // No is the default, so a stray Enter does not start on too little space.
    request.defaultButton = MessageButton::No;
    return ShowMessageBox(request) == MessageButton::Yes;
}

void TMigMainForm::ShowPage(const PageState& state) {
    StartBtn->setVisible(state.startVisible);
    RehearsalBtn->setVisible(state.startVisible);
    // The update acts on the installation: it belongs to the start page alone.
    if (state.page != LauncherPage::Start) dbUpdateBtn->hide();
    // Back appears only on the information page of a rehearsal, to return to the start page.
    BackBtn->setVisible(state.page == LauncherPage::Info && state.rehearsal);
    if (state.page == LauncherPage::Running)
        for (const int program : {CopyProgram::Data, CopyProgram::Images}) {
            QFrame* panel = program == CopyProgram::Data ? Process1Panel : Process2Panel;
            // Found by the name set in createProcessPanel.
            auto* caption = panel->findChild<QLabel*>(panel->objectName() + QStringLiteral("Caption"));
            caption->setText(state.rehearsal ? QStringLiteral("Probelauf: ") + ProgramTitle(program)
                                             : ProgramTitle(program));
        }
    if (state.page == LauncherPage::Info && state.rehearsal) {
        // A rehearsal's information page opens on its report instead of the data log.
        RehearsalReportBtn->setChecked(true);
        guarded([this] { SetLogFileName(kRehearsalFileName); });
    }
    SendBtn->setVisible(state.sendVisible);
    if (state.page == LauncherPage::Info) {
        CancelBtn->setText(state.cancelCaption);
        pnlLog->setVisible(state.logVisible);
        // An empty info keeps the text already shown.
        if (!state.info.isEmpty()) lblInfo->setText(state.info);
    }
    PageControl->setCurrentIndex(state.page);
}

void TMigMainForm::ShowError(const QString& text) { ShowErrorBox(kErrorTitle, text); }

bool TMigMainForm::eventFilter(QObject* watched, QEvent* event) {
    // Passes the event on after placing the panels, so the filter swallows nothing.
    if (watched == pnlRunning && event->type() == QEvent::Resize) pnlRunningResize();
    return QWidget::eventFilter(watched, event);
}

void TMigMainForm::pnlRunningResize() {
    // Each panel half the height minus 4, with 2-pixel margins round it.
    constexpr int kMargin = 2;
    // For a 400 x 300 pnlRunning each panel is 146 high and 396 wide, the second starting at y = 2
    // + 146 + 4 = 152.
    const int height = pnlRunning->height() / 2 - 4;
    const int width = pnlRunning->width() - 2 * kMargin;
    Process1Panel->setGeometry(kMargin, kMargin, width, height);
    Process2Panel->setGeometry(kMargin, kMargin + height + 2 * kMargin, width, height);
}

void TMigMainForm::CancelBtnClick() {
    // Outside a run Abbrechen simply closes the window.
    if (Status() != RunStatus::Running) {
        close();
        return;
    }
    MessageRequest request;
    request.kind = MessageKind::Confirmation;
    request.title = QStringLiteral("Bestätigen");
    request.text = QStringLiteral("Wollen sie die Anpassung der Orvanto Datenbanken wirklich abbrechen ?");
    request.buttons = {MessageButton::Yes, MessageButton::No};
    request.defaultButton = MessageButton::No;
    // The run may have ended while the question was open; only a running one is cancelled.
    if (ShowMessageBox(request) == MessageButton::Yes && Status() == RunStatus::Running)
        SetStatus(RunStatus::Cancelled);
}

void TMigMainForm::closeEvent(QCloseEvent* event) {
    // The control decides whether the window may close.
    if (!m_control->FormCloseQuery()) {
        event->ignore();  // refused without a word: cancel first
        return;
    }
    // FormClose runs only after the query agreed.
    m_control->FormClose();
    event->accept();
}

// ----------------------------------------------------------------------- logs

QString TMigMainForm::logFolder(const QString& name) const {
    // Probelauf.txt is the installation's; everything else after a rehearsal is its own.
    if (!m_rehearsal || !m_rehearsal->finished() || name == kRehearsalFileName) return m_folders.inst;
    return m_rehearsal->logFolder();
}

void TMigMainForm::SetLogFileName(const QString& AName) {
    LogFile->clear();
    // Each kind of file has its own text for when it does not exist.
    const QString missing = AName == kReportFileName      ? kReportMissing
                            : AName == kRehearsalFileName ? kRehearsalMissing
                                                          : kLogMissing;
    const QString folder = logFolder(AName);
    // A report that could not be written is shown as it would have read.
    if (AName == kRehearsalFileName && m_rehearsal && m_rehearsal->finished() &&
        !QFileInfo::exists(folder + AName)) {
        LogFile->setPlainText(m_rehearsal->reportLines().join(u'\n'));
        return;
    }
    // An empty folder shows the missing text without reading any file.
    LogFile->setPlainText(folder.isEmpty() ? missing : LogViewText(folder + AName, missing));
}

void TMigMainForm::LoadDataLog() { SetLogFileName(QStringLiteral("ovData.log")); }

void TMigMainForm::LoadLogBtnClick(int tag) {
    guarded([&] {
        // Tags as assigned in createInfoPage; any other id does nothing.
        if (tag == 1)
            SetLogFileName(QStringLiteral("ovData.log"));
        else if (tag == 2)
            SetLogFileName(QStringLiteral("ovImage.log"));
        else if (tag == 3)
            SetLogFileName(kReportFileName);
        else if (tag == 4)
            SetLogFileName(kRehearsalFileName);
    });
}

void TMigMainForm::SendBtnClick() {
    guarded([this] {
        // Nothing of an earlier real run after a rehearsal: its own files, or none.
        if (m_rehearsal && m_rehearsal->finished())
            m_mail->send(m_rehearsal->logFolder());
        else
            m_mail->send();
    });
}
