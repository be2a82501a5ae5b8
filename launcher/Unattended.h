// ovMigStart --unattended [--rehearsal] [--images all|3|6|12] [--ignore-space]: the whole migration without a
// window, for a remote shell and for the demo. It runs the same checks as the window, runs the structure
// update when one is needed and ovDBUpdate is there, starts both copy programs with the chosen image option,
// prints every progress line prefixed by the program's title, asks nothing, and ends with the summary, the
// log paths and the lines of the verification report. It exits with 0 only when both programs succeeded and
// the report's last line says that all data arrived. With --rehearsal it rehearses the migration instead
// (Rehearsal.h), prints Probelauf.txt and exits with 0 only when it found no problem.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <optional>

class QEventLoop;
class TerminationSignals;

#include "LauncherFolders.h"
#include "MigrationControl.h"
#include "Rehearsal.h"

struct UnattendedOptions {
    int imageOption = -1;      // as the start page's list: -1 all, 0, 1, 2 for 3, 6, 12 months
    bool ignoreSpace = false;  // start even when the disk looks too small
    bool rehearsal = false;    // a rehearsal that changes nothing in the installation
};

// Nothing unless the arguments (without the program name) ask for the unattended mode.
// Throws std::invalid_argument for a malformed unattended command line.
std::optional<UnattendedOptions> ParseUnattended(const QStringList& arguments);

class UnattendedRun final : public QObject, private MigrationView {
    Q_OBJECT
public:
    // out receives the progress, err the errors; both are flushed line by line.
    UnattendedRun(const QString& instFolder, UnattendedOptions options, std::FILE* out = stdout,
                  std::FILE* err = stderr);
    ~UnattendedRun() override;

    // Runs to the end. 0 only when both copy programs reported success.
    int exec();

private:
    int imageOption() const override { return m_options.imageOption; }
    void AddProgressLine(int program, const QString& text) override;
    void LoadDataLog() override {}
    void ShowPage(const PageState& state) override;
    void ShowError(const QString& text) override;
    void ShowProgress(int program, const ProgressState& state) override;
    bool ConfirmShortSpace(const QString& text) override;

    bool prepare();
    bool prepareRehearsal();
    // Ends the rehearsal however far it got (its report replaces Probelauf.txt), prints the
    // report and returns the exit code: 0 without problems, 1 with some, 128 + a signal.
    int endRehearsal(bool cancelled);
    void terminationRequested(int signalNumber);
    // A signal came before the copy programs were started: the cancel text, nothing else.
    int cancelledBeforeTheRun();
    // Prints Pruefbericht.txt; true when its last line says that everything arrived.
    bool printReport();
    bool runUpdate();
    void print(const QString& line);

    LauncherFolders m_folders;
    UnattendedOptions m_options;
    std::FILE* m_out;
    std::FILE* m_err;
    // Before the control: its copy programs are ended before the scratch folder goes.
    std::unique_ptr<Rehearsal> m_rehearsal;
    std::unique_ptr<MigrationControl> m_control;
    bool m_ended = false;
    int m_signal = 0;                             // the first SIGINT, SIGTERM or SIGHUP received
    TerminationSignals* m_termination = nullptr;  // while exec() runs
    // At most one progress line per program every 10 seconds, and its 100 % when it is done.
    IntervalGate m_progressLines[2] = {IntervalGate(10000), IntervalGate(10000)};
    QElapsedTimer m_clock;
    QEventLoop* m_loop = nullptr;
};
