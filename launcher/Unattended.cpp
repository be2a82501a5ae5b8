/*
 * Runs the migration from the command line. ParseUnattended turns the arguments into
 * UnattendedOptions, and UnattendedRun plays the window's MigrationView part for MigrationControl,
 * printing to two streams instead of drawing. exec sets up the progress channel and signal
 * handling, runs prepare (start-up check, structure update or rehearsal check), starts the run and
 * waits in an event loop until ShowPage reports the information page. It then waits for the copy
 * programs to end and prints the report. A termination signal is stored in m_signal, cancels a
 * running run and decides the exit code.
 */
#include "Unattended.h"

#include <QEventLoop>
#include <QFileInfo>
#include <stdexcept>

#include "CheckReport.h"
#include "DbUpdateRun.h"
#include "LogView.h"
#include "MigMessageServer.h"
#include "Platform.h"
#include "ScratchFolder.h"
#include "StartupCheck.h"
#include "TerminationSignals.h"
#include "TextFile.h"
#include "ovMigMsg.h"

std::optional<UnattendedOptions> ParseUnattended(const QStringList& arguments) {
    // Without --unattended, any of its companion options is refused, whether written alone or as
    // option=value.
    if (!arguments.contains(QStringLiteral("--unattended"))) {
        // The window has no such settings: silently ignoring them would run something else.
        for (const QString& arg : arguments)
            for (const char* option : {"--images", "--ignore-space", "--rehearsal"})
                if (arg == QLatin1String(option) || arg.startsWith(QLatin1String(option) + u'='))
                    throw std::invalid_argument(
                        QStringLiteral("die Option %1 gilt nur zusammen mit --unattended")
                            .arg(QLatin1String(option))
                            .toStdString());
        return std::nullopt;
    }
    UnattendedOptions options;
    // Every argument is checked, so an unknown one throws instead of being skipped; a repeated
    // --images simply overwrites the earlier value.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QStringLiteral("--unattended")) continue;
        if (arg == QStringLiteral("--ignore-space")) {
            options.ignoreSpace = true;
            continue;
        }
        if (arg == QStringLiteral("--rehearsal")) {
            options.rehearsal = true;
            continue;
        }
        QString images;
        if (arg == QStringLiteral("--images")) {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument("die Option --images braucht einen Wert (all, 3, 6 oder 12)");
            // The next argument is consumed as the value, so "--images 6" takes two entries of the
            // list.
            images = arguments[++i];
        } else if (arg.startsWith(QStringLiteral("--images="))) {
            // 9 is the length of "--images=", so only the value is left.
            images = arg.mid(9);
        } else {
            throw std::invalid_argument(("unbekannte Option \"" + arg + "\"").toStdString());
        }
        // The index in this list is the image option: "3" gives 0, "6" gives 1, "12" gives 2, the
        // same encoding as the start page's combo box.
        static const QStringList kValues = {QStringLiteral("3"), QStringLiteral("6"), QStringLiteral("12")};
        if (images == QStringLiteral("all"))
            options.imageOption = -1;
        else if (kValues.contains(images))
            options.imageOption = int(kValues.indexOf(images));
        else
            throw std::invalid_argument(
                ("--images nimmt all, 3, 6 oder 12, nicht \"" + images + "\"").toStdString());
    }
    return options;
}

UnattendedRun::UnattendedRun(const QString& instFolder, UnattendedOptions options, std::FILE* out,
                             std::FILE* err)
    : m_folders(LauncherFolders::forInstallation(instFolder)), m_options(options), m_out(out), m_err(err) {
    // Started at construction, so the progress gates measure their intervals from here.
    m_clock.start();
    // Created after m_folders is set because the control is built from those folders; it reports
    // back only through this object's MigrationView side.
    m_control = std::make_unique<MigrationControl>(m_folders, static_cast<MigrationView&>(*this));
}

UnattendedRun::~UnattendedRun() = default;

void UnattendedRun::print(const QString& line) {
    // Flushed at once so a remote shell sees each line as it is printed, not when the buffer
    // fills.
    std::fputs((line + u'\n').toUtf8().constData(), m_out);
    std::fflush(m_out);
}

void UnattendedRun::ShowError(const QString& text) {
    std::fputs((QStringLiteral("Fehler: ") + text + u'\n').toUtf8().constData(), m_err);
    std::fflush(m_err);
}

void UnattendedRun::AddProgressLine(int program, const QString& text) {
    print(ProgramTitle(program) + QStringLiteral(": ") + text);
}

// program is 1 or 2: it indexes m_progressLines at program - 1, and a line held back by the gate
// is dropped, not queued.
void UnattendedRun::ShowProgress(int program, const ProgressState& state) {
    // 100 % comes once, as the program ends: that line is never held back.
    if (state.percent == 100 || m_progressLines[program - 1].due(m_clock.elapsed()))
        print(ProgramTitle(program) + QStringLiteral(": ") + ProgressLineText(state, m_options.rehearsal));
}

bool UnattendedRun::ConfirmShortSpace(const QString& text) {
    // With --ignore-space the warning is printed and the answer is yes; without it the refusal
    // goes to the error stream and the caller starts nothing.
    if (m_options.ignoreSpace) {
        print(text + (m_options.rehearsal
                          ? QStringLiteral(" Der Probelauf startet trotzdem (--ignore-space).")
                          : QStringLiteral(" Die Migration startet trotzdem (--ignore-space).")));
        return true;
    }
    ShowError(text +
              (m_options.rehearsal
                   ? QStringLiteral(" Der Probelauf wird nicht gestartet; mit --ignore-space startet er "
                                    "trotzdem.")
                   : QStringLiteral(" Die Migration wird nicht gestartet; mit --ignore-space startet sie "
                                    "trotzdem.")));
    return false;
}

void UnattendedRun::ShowPage(const PageState& state) {
    // Only the information page has a console form; start and running pages print nothing here.
    if (state.page != LauncherPage::Info) return;
    print(state.info);
    if (state.rehearsal) {
        // Its logs went with the scratch folder; what it found follows as the report.
        m_ended = true;
        if (m_loop) m_loop->quit();
        return;
    }
    print(QStringLiteral("Logdatei %1: %2")
              .arg(ProgramTitle(CopyProgram::Data), m_folders.inst + QStringLiteral("ovData.log")));
    print(QStringLiteral("Logdatei %1: %2")
              .arg(ProgramTitle(CopyProgram::Images), m_folders.inst + QStringLiteral("ovImage.log")));
    // m_ended covers a page that arrives before exec enters its loop: quitting a loop not yet
    // running would be lost, so exec checks m_ended before loop.exec().
    m_ended = true;
    if (m_loop) m_loop->quit();
}

int UnattendedRun::exec() {
    MigMessageServer messages;
    // Only the copy programs of our own run may move what the run reports.
    messages.setSenderCheck([this](qint64 pid) { return m_control->startedProcess(pid); });
    connect(
        &messages, &MigMessageServer::recordReceived, this,
        [this](qint32 id, quint8 status, const QString& text) { m_control->WMCopyData(id, status, text); });
    connect(&messages, &MigMessageServer::channelLost, this, &UnattendedRun::ShowError);
    try {
        // A failure here ends with 1 before any check or signal handling is set up.
        messages.listenForChildren();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        print(kCannotStart);
        return 1;
    }
    TerminationSignals termination;
    // Set only while prepare runs, so runUpdate and prepareRehearsal can reinstall the handlers
    // after the database client replaced them.
    m_termination = &termination;
    connect(&termination, &TerminationSignals::caught, this, &UnattendedRun::terminationRequested);
    const bool prepared = prepare();
    m_termination = nullptr;
    // The database client has installed its own handlers by now.
    termination.reinstall();
    // A signal during the checks: nothing is started and only the cancel text is printed; a
    // rehearsal already created is still finished and reported, but the signal's code is returned.
    if (termination.received() != 0) {
        const int code = cancelledBeforeTheRun();
        if (m_rehearsal) endRehearsal(true);
        return code;
    }
    if (!prepared) return m_rehearsal ? endRehearsal(false) : 1;
    if (!messages.listening()) {
        // Lost during the checks: the run could not be followed.
        print(kCannotStart);
        if (m_rehearsal) {
            m_rehearsal->addProblem(kCannotStart);
            return endRehearsal(false);
        }
        return 1;
    }

    QEventLoop loop;
    m_loop = &loop;
    try {
        // Starting may throw before any program runs; m_loop is cleared before returning so that
        // no later ShowPage calls quit on a destroyed loop.
        m_control->SetStatus(RunStatus::Start);
    } catch (const std::exception& e) {
        m_loop = nullptr;
        ShowError(QString::fromUtf8(e.what()));
        print(kCannotStart);
        if (m_rehearsal) {
            m_rehearsal->addProblem(QString::fromUtf8(e.what()));
            return endRehearsal(false);
        }
        return 1;
    }
    if (m_control->Status() == RunStatus::Start) {
        // Refused before anything started (too little space).
        m_loop = nullptr;
        print(kCannotStart);
        return m_rehearsal ? endRehearsal(false) : 1;
    }
    termination.reinstall();
    // Until the information page would be shown.
    if (!m_ended) loop.exec();
    m_loop = nullptr;
    // Whatever was stopped must be gone before the summary counts.
    while (m_control->processesRunning()) {
        QEventLoop wait;
        connect(m_control.get(), &MigrationControl::processEnded, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (m_rehearsal) return endRehearsal(m_control->Status() == RunStatus::Cancelled);
    // A cancel caused by a signal still prints the report, but exits with the signal's code so the
    // caller can tell it from an ordinary failure.
    if (m_signal != 0 && m_control->Status() == RunStatus::Cancelled) {
        printReport();
        return TerminationSignals::exitCodeFor(m_signal);
    }
    // Success needs the run finished and both programs finished by their own status; printReport
    // adds the report's last line as a third condition.
    const bool success = m_control->Status() == RunStatus::Finished &&
                         m_control->dataStatus() == msFinished && m_control->imgStatus() == msFinished;
    const bool complete = printReport();
    return success && complete ? 0 : 1;
}

int UnattendedRun::endRehearsal(bool cancelled) {
    try {
        // A failing finish is only reported: the report lines are printed and the exit code
        // derived all the same.
        m_rehearsal->finish(cancelled);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    print(QString());
    for (const QString& line : m_rehearsal->reportLines()) print(line);
    // A signal outweighs what the rehearsal found.
    if (m_signal != 0) return TerminationSignals::exitCodeFor(m_signal);
    return m_rehearsal->clean() ? 0 : 1;
}

bool UnattendedRun::printReport() {
    const QString path = m_folders.inst + kReportFileName;
    QStringList lines;
    try {
        // A missing report becomes the single line kReportMissing, which is not kReportComplete,
        // so the run counts as incomplete.
        lines = QFileInfo::exists(path) ? ReadTextLines(path) : QStringList{kReportMissing};
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    print(QString());
    for (const QString& line : lines) print(line);
    // An empty report file also counts as incomplete.
    return !lines.isEmpty() && lines.last() == kReportComplete;
}

void UnattendedRun::terminationRequested(int signalNumber) {
    // Only the first signal is kept, so a second Ctrl-C does not change the exit code.
    if (m_signal == 0) m_signal = signalNumber;
    // Stops both copy programs at once; the cancel text follows as the information page.
    if (m_control->Status() == RunStatus::Running) m_control->SetStatus(RunStatus::Cancelled);
}

int UnattendedRun::cancelledBeforeTheRun() {
    print(PageFor(LauncherPage::Info, RunStatus::Cancelled, 0, 0).info);
    return TerminationSignals::exitCodeFor(m_signal);
}

bool UnattendedRun::prepare() {
    // A rehearsal killed with its launcher left its scratch folder behind.
    ScratchFolder::removeLeftovers(m_folders);
    // A rehearsal skips writing the databases configuration and the real start-up check; its own
    // check replaces both.
    if (m_options.rehearsal) return prepareRehearsal();
    try {
        // A failed write is reported but not fatal: the start-up check still runs.
        WriteDatabasesConf(m_folders);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    StartPage page = StartPage::Checking;
    try {
        StartupCheck check(m_folders, [this](const QString& line) { print(line); });
        page = check.run([this](const QString& error) { ShowError(error); });
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    // Any page other than Ready or UpdateNeeded, such as CannotStart, ends preparation as a
    // failure.
    switch (page) {
        case StartPage::Ready:
            return true;
        case StartPage::UpdateNeeded:
            return runUpdate();
        default:
            return false;
    }
}

bool UnattendedRun::prepareRehearsal() {
    // Created before its check so that exec can finish and report it even when the check throws.
    m_rehearsal = std::make_unique<Rehearsal>(m_folders);
    StartPage page = StartPage::Checking;
    try {
        page = m_rehearsal->check([this](const QString& line) { print(line); },
                                  [this](const QString& error) { ShowError(error); },
                                  [this](const QString& text) { return ConfirmShortSpace(text); });
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        print(kCannotStart);
        m_rehearsal->addProblem(QString::fromUtf8(e.what()));
        return false;
    }
    if (page == StartPage::UpdateNeeded) {
        print(QStringLiteral(
            "Die Aktualisierung der Datenbankstruktur wird an einer Kopie der ov.fdb geprobt..."));
        // Reinstalled before the rehearsed update because the check's connection let the database
        // client install its own handlers, as in runUpdate.
        if (m_termination) m_termination->reinstall();
        m_rehearsal->rehearseUpdate([this](const QString& error) { ShowError(error); });
        // A signal during the rehearsed update ends preparation; exec then prints the cancel text
        // and the rehearsal's report.
        if (m_signal != 0) return false;
    } else if (page != StartPage::Ready) {
        return false;
    }
    print(QStringLiteral("Der Probelauf beginnt; an der Installation wird nichts verändert."));
    // From here on the control runs against the rehearsal instead of the installation.
    m_control->setRehearsal(m_rehearsal.get());
    return true;
}

bool UnattendedRun::runUpdate() {
    // The sentence about the old structure; the rest of the text is about clicking.
    const QStringList infos = dbUpdateInfos();
    // dbUpdateInfos must hold at least four lines; the third and fourth are joined into one
    // printed line.
    print(infos[2] + u' ' + infos[3]);
    const UpdateCommand command = DbUpdateCommand(m_folders);
    // Checked before starting, so a missing updater gives a readable sentence instead of a start
    // failure.
    if (!QFileInfo(command.program).isExecutable()) {
        print(
            QStringLiteral("Das Programm %1 ist nicht vorhanden; die Migration kann nicht gestartet werden.")
                .arg(command.program));
        return false;
    }
    print(QStringLiteral("Die Datenbankstruktur der ov.fdb wird aktualisiert..."));
    DbUpdateRun update(m_folders);
    update.setRenderOffscreenWithoutDisplay(true);
    QEventLoop loop;
    // Stays -1 only if the loop ends without finished; any code other than 0 counts as a failed
    // update.
    int exitCode = -1;
    connect(&update, &DbUpdateRun::finished, &loop, [&](int code) {
        exitCode = code;
        loop.quit();
    });
    // The check has connected to the database, and with it the client installed its handlers,
    // which would shut our connections down: a signal now only waits for the updater.
    if (m_termination) m_termination->reinstall();
    try {
        update.start();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return false;
    }
    loop.exec();
    // Cancelled: whatever the updater made of it, the cancel text alone follows.
    if (m_signal != 0) return false;
    if (exitCode != 0) {
        print(kDbUpdateFailed);
        return false;
    }
    // An updater may end with 0 and leave the structure as it was: the version read anew decides.
    switch (PageForVersion(CheckDBVersion(m_folders.oldMainDatabase()),
                           [this](const QString& error) { ShowError(error); })) {
        case StartPage::Ready:
            print(QStringLiteral("Die Datenbankstruktur der ov.fdb ist aktualisiert."));
            return true;
        // Still too old after an exit code of 0: the explanation is printed again and the run does
        // not start.
        case StartPage::UpdateNeeded:
            print(infos[2] + u' ' + infos[3]);
            [[fallthrough]];
        default:
            print(kCannotStart);
            return false;
    }
}
