#include "MigrationControl.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <stdexcept>

#include "CheckReport.h"
#include "ChildProcess.h"
#include "MigProgress.h"
#include "Platform.h"
#include "PrivateFiles.h"
#include "Rehearsal.h"
#include "SpaceCheck.h"
#include "StoreList.h"
#include "ovMigMsg.h"

namespace {

// Process bookkeeping: not started, started, ended.
constexpr quint8 kNotStarted = 0;
constexpr quint8 kStarted = 1;
constexpr quint8 kEnded = 2;

void createEmpty(const QString& path) {
    int error = 0;
    if (!Platform::openForWriting(path, LogFileAccess(), true, &error).valid())
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht erzeugt werden: %2")
                                     .arg(QDir::toNativeSeparators(path), Platform::openErrorText(error))
                                     .toStdString());
}

}  // namespace

QString ProgramTitle(int program) {
    return program == CopyProgram::Data ? QStringLiteral("Orvanto Datenbank")
                                        : QStringLiteral("Orvanto Bilderdatenbank");
}

MigrationControl::MigrationControl(LauncherFolders folders, MigrationView& view, QObject* parent)
    : QObject(parent),
      m_folders(std::move(folders)),
      m_view(view),
      Process1(std::make_unique<QProcess>()),
      Process2(std::make_unique<QProcess>()) {
    QElapsedTimer clock;
    clock.start();
    m_clock = [clock] { return clock.elapsed(); };
    // Exit codes are not looked at: the copy programs always end with 0.
    connect(Process1.get(), &QProcess::finished, this, [this] { Process1Terminate(); });
    connect(Process2.get(), &QProcess::finished, this, [this] { Process2Terminate(); });
}

MigrationControl::~MigrationControl() {
    // Never leave a copy program running behind an ended launcher.
    for (QProcess* p : {Process1.get(), Process2.get()}) {
        p->disconnect(this);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished();
        }
    }
}

void MigrationControl::SetStatus(quint8 Value) {
    FStatus = Value;
    emit statusChanged(Value);
    switch (Value) {
        case RunStatus::Start:
            StartMigration();
            break;
        case RunStatus::Running:
            ShowPage(LauncherPage::Running);
            break;
        case RunStatus::Finished:
            if (m_rehearsal) {
                endRehearsal();
                break;
            }
            m_view.LoadDataLog();
            ShowPage(LauncherPage::Info);
            break;
        case RunStatus::Failed:
        case RunStatus::Cancelled:
            StopProcesses();
            // A rehearsal's report waits for both programs: their lists are read then.
            if (m_rehearsal) {
                if (!processesRunning()) endRehearsal();
                break;
            }
            ShowPage(LauncherPage::Info);
            break;
        default:
            break;
    }
}

void MigrationControl::StartMigration() {
    // A rehearsal writes nothing into the installation: its list, logs and report parts go
    // into the scratch folder.
    const ScratchFolder* scratch = m_rehearsal ? m_rehearsal->scratch() : nullptr;
    if (m_rehearsal && !scratch) throw std::logic_error("rehearsal without its scratch folder");
    BuildStoreList(scratch ? scratch->folders() : m_folders, m_view.imageOption(), QDate::currentDate());
    // Refused: nothing has started, the start page stays.
    if (!spaceConfirmed()) return;
    if (!scratch) {
        createEmpty(m_folders.inst + QStringLiteral("ovData.log"));
        createEmpty(m_folders.inst + QStringLiteral("ovImage.log"));
        RemoveReport(m_folders.inst);  // a report of an earlier run must not pass for this one's
        // From now on a report exists, saying the run did not end until the programs say
        // otherwise: a launcher killed before either wrote its part leaves that one.
        WriteRunEndReport(m_folders.inst);
    }
    m_programsLock = EngineLockFolder::forChildren();
    startProgram(*Process1, QStringLiteral("ovDataCopy"), Fp1State);
    if (m_rehearsal) m_rehearsal->setProgramsStarted();
    startProgram(*Process2, QStringLiteral("ovImgCopy"), Fp2State);
    SetStatus(RunStatus::Running);
}

bool MigrationControl::spaceConfirmed() {
    // The rehearsal has asked already, before it made its copies.
    if (m_rehearsal && m_rehearsal->shortSpaceAccepted()) return true;
    const SpaceCheck space =
        m_rehearsal ? CheckRehearsalSpace(m_folders, m_rehearsal->scratch()->folders(), m_view.imageOption())
                    : CheckSpace(m_folders, m_view.imageOption());
    return space.enough() || m_view.ConfirmShortSpace(ShortSpaceText(space));
}

void MigrationControl::startProgram(QProcess& process, const QString& name, quint8& state) {
    // No arguments: the copy programs find everything by fixed names beside themselves.
    process.setProgram(m_folders.inst + name);
    process.setArguments({});
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = SuiteChildEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_programsLock->path());
    if (m_rehearsal) env.insert(QStringLiteral("OV_REHEARSAL_DIR"), m_rehearsal->scratch()->path());
    process.setProcessEnvironment(env);
    // An orphan would keep its databases open after the launcher is gone.
    EndWithParent(process);
    process.start();
    // Only a moment: the answer comes as soon as the program has been executed or has failed.
    if (!process.waitForStarted(-1))
        throw std::runtime_error(QStringLiteral("Das Programm %1 kann nicht gestartet werden: %2")
                                     .arg(QDir::toNativeSeparators(process.program()), process.errorString())
                                     .toStdString());
    state = kStarted;
}

void MigrationControl::WMCopyData(qint32 msgId, quint8 status, const QString& text) {
    if (msgId == MIGMSG_DATA_COPY) {
        m_view.AddProgressLine(CopyProgram::Data, text);
        FDataStatus = status;
    } else if (msgId == MIGMSG_IMG_COPY) {
        m_view.AddProgressLine(CopyProgram::Images, text);
        FImgStatus = status;
    } else {
        // A progress record only moves the bar: its status byte is not the program's outcome.
        if (const int program = ProgressProgram(msgId))
            if (const std::optional<ProgressCount> count = DecodeProgressText(text))
                m_view.ShowProgress(program, m_progress[program - 1].update(*count, m_clock()));
        return;
    }
    // A rehearsal keeps the other program going: its problems are wanted too.
    if (status == msError && !m_rehearsal) SetStatus(RunStatus::Failed);
}

void MigrationControl::Process1Terminate() { programEnded(*Process1); }

void MigrationControl::Process2Terminate() { programEnded(*Process2); }

void MigrationControl::programEnded(const QProcess& sender) {
    const bool first = &sender == Process1.get();
    (first ? Fp1State : Fp2State) = kEnded;
    if (!m_rehearsal && !processesRunning()) {
        // A report that cannot be written is told, and the run still ends.
        try {
            writeRunEndReport();
        } catch (const std::exception& e) {
            m_view.ShowError(QString::fromUtf8(e.what()));
        }
    }
    try {
        if ((first ? Fp2State : Fp1State) == kEnded && FStatus == RunStatus::Running)
            SetStatus(RunStatus::Finished);
        else if (m_rehearsal && !processesRunning() &&
                 (FStatus == RunStatus::Cancelled || FStatus == RunStatus::Failed))
            endRehearsal();
    } catch (const std::exception& e) {
        m_view.ShowError(QString::fromUtf8(e.what()));
    }
    emit processEnded();
}

void MigrationControl::StopProcesses() {
    // The state stays "started" until the process runner reports the end.
    if (Fp1State == kStarted) Process1->kill();
    if (Fp2State == kStarted) Process2->kill();
}

void MigrationControl::FormClose() {
    for (QProcess* p : {Process1.get(), Process2.get()})
        if (p->state() != QProcess::NotRunning) p->kill();
}

bool MigrationControl::processesRunning() const { return Fp1State == kStarted || Fp2State == kStarted; }

bool MigrationControl::startedProcess(qint64 processId) const {
    for (const QProcess* p : {Process1.get(), Process2.get()})
        if (processId > 0 && p->state() != QProcess::NotRunning && p->processId() == processId) return true;
    return false;
}

void MigrationControl::resetForNextRun() {
    if (processesRunning() || FStatus == RunStatus::Running)
        throw std::logic_error("a run is still going on");
    FStatus = RunStatus::Start;
    Fp1State = Fp2State = kNotStarted;
    FDataStatus = FImgStatus = 0;
    for (ProgressEstimate& progress : m_progress) progress = ProgressEstimate();
    // The rehearsal's scratch folder must not reach the next run's programs.
    for (QProcess* p : {Process1.get(), Process2.get()})
        p->setProcessEnvironment(QProcessEnvironment(QProcessEnvironment::InheritFromParent));
    m_rehearsal = nullptr;
    emit statusChanged(FStatus);
}

PageState MigrationControl::pageState(int page) const {
    if (m_rehearsal && page == LauncherPage::Running) {
        PageState state = PageFor(page, FStatus, FDataStatus, FImgStatus);
        state.rehearsal = true;
        return state;
    }
    if (m_rehearsal && page == LauncherPage::Info) {
        PageState state = PageFor(page, FStatus, FDataStatus, FImgStatus);
        state.rehearsal = true;
        state.logVisible = true;
        state.sendVisible = true;
        state.info = (FStatus == RunStatus::Cancelled ? QStringLiteral("Der Probelauf wurde abgebrochen.")
                                                      : QStringLiteral("Der Probelauf ist beendet.")) +
                     u'\n' + m_rehearsal->outcome();
        return state;
    }
    if (FStatus != RunStatus::Finished && FStatus != RunStatus::Failed)
        return PageFor(page, FStatus, FDataStatus, FImgStatus);
    const std::array<std::optional<ReportSection>, 2> parts = ReadReportParts(m_folders.inst);
    auto outcome = [&](quint8 status, const std::optional<ReportSection>& part) -> quint8 {
        const bool proved = part && part->end == PartEnd::Succeeded && part->complete;
        return status == msFinished && !proved ? msError : status;
    };
    return PageFor(page, FStatus, outcome(FDataStatus, parts[0]), outcome(FImgStatus, parts[1]));
}

void MigrationControl::writeRunEndReport() {
    // Whatever ended the run, the report is built once more now that no program can write
    // to it, with why the launcher ended the run when it did so.
    QStringList notes;
    if (FStatus == RunStatus::Cancelled) {
        notes << PageFor(LauncherPage::Info, RunStatus::Cancelled, 0, 0).info;
    } else if (FStatus == RunStatus::Failed) {
        QStringList reported;
        if (FDataStatus == msError) reported << QStringLiteral("ovDataCopy");
        if (FImgStatus == msError) reported << QStringLiteral("ovImgCopy");
        if (!reported.isEmpty())
            notes << QStringLiteral("Die Migration wurde angehalten, weil %1 einen Fehler gemeldet hat")
                         .arg(reported.join(QStringLiteral(" und ")));
    }
    WriteRunEndReport(m_folders.inst, notes);
}

void MigrationControl::ShowPage(int page) { m_view.ShowPage(pageState(page)); }

void MigrationControl::endRehearsal() {
    try {
        m_rehearsal->finish(FStatus == RunStatus::Cancelled);
    } catch (const std::exception& e) {
        m_view.ShowError(QString::fromUtf8(e.what()));
    }
    ShowPage(LauncherPage::Info);
}
