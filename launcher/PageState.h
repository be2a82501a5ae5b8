// What the launcher's pages show after a run has left the start page: the buttons of the
// button bar and the one-line summary of the information page, all decided by the run
// status and the last status byte of each copy program.
#pragma once

#include <QString>
#include <QtGlobal>

// Values of the launcher's Status.
namespace RunStatus {
inline constexpr quint8 Start = 0;  // start page; setting it starts the run
inline constexpr quint8 Running = 1;
inline constexpr quint8 Finished = 2;  // both copy programs have ended
inline constexpr quint8 Failed = 3;    // a copy program reported an error
inline constexpr quint8 Cancelled = 4;
}  // namespace RunStatus

// The launcher's pages, numbered as its page control holds them.
namespace LauncherPage {
inline constexpr int Start = 0;
inline constexpr int Running = 1;
inline constexpr int Info = 2;  // the information page after a run
}  // namespace LauncherPage

struct PageState {
    int page = LauncherPage::Start;
    bool startVisible = true;
    bool sendVisible = false;
    bool logVisible = false;
    QString cancelCaption;   // with its accelerator, "&" before the letter
    QString info;            // lblInfo; empty unless the run has ended
    bool rehearsal = false;  // the run was a rehearsal: its result is Probelauf.txt
};

// The summary of a run that ended by itself or by an error (status 2 or 3).
QString SummaryText(quint8 dataStatus, quint8 imgStatus);

// The page P (a LauncherPage) as it looks for the given run status.
PageState PageFor(int page, quint8 status, quint8 dataStatus, quint8 imgStatus);
