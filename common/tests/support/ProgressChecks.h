// Checks shared by the tests of both copy programs' progress records.
#pragma once

#include <QList>

#include "Installation.h"
#include "MigProgress.h"

// Every record carries msgId and status 1, a count "done/total" with one total for the
// run, and a done that climbs from 0. Returns the last count (a failed check adds a test
// failure and leaves {-1, -1}).
ProgressCount CheckProgressRecords(const QList<MigMessageLine>& records, qint32 msgId);
