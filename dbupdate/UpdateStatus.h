// The run status of the structure updater. usIdle and usRunning are working states;
// every other value is an outcome, which is final and sets the exit code.
#pragma once

#include <QtGlobal>

enum TUpdateStatus : quint8 { usIdle, usRunning, usFailed, usDone, usUpToDate, usTooOld, usNoDatabase };

constexpr bool IsOutcome(TUpdateStatus AStatus) { return AStatus != usIdle && AStatus != usRunning; }

// 0 when the database is current now or already was, 1 for every other outcome.
constexpr int OutcomeExitCode(TUpdateStatus AStatus) {
    return AStatus == usDone || AStatus == usUpToDate ? 0 : 1;
}
