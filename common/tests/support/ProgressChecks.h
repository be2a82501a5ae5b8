// Checks shared by the tests of both copy programs' progress records.
#pragma once

#include <QList>

#include "Installation.h"
#include "MigProgress.h"

// Every record carries msgId and status 1 (2 from the end of the run on), a count "done/total" with one total
// for the run, and a done that climbs from 0. Returns the last count (a failed check adds a test failure and
// leaves {-1, -1}).
ProgressCount CheckProgressRecords(const QList<MigMessageLine>& records, qint32 msgId);

// The same for a run that succeeded, and the count covers the whole run: no record reaches
// the total until the last, which comes right before the closing message (status 2).
void CheckProgressOfASuccessfulRun(const Installation::Run& run, qint32 progressId);
