// The phases of a run of ovDataCopy with their shares of its wall time, per mille, in the
// order they run: the progress records count the whole program with them (RunProgress).
// Measured with `bench/installation/run.sh build/bin 200000 3` (the medians of the phase
// table that OV_PHASE_TIMES prints); the names are the ones it prints. Phases that take
// longer with more rows (the table copy, keys, indexes, foreign keys) keep about the same
// shares at 1,000,000 rows. A phase a run skips is passed over with its share.
#pragma once

#include "RunProgress.h"

inline constexpr ProgressStep kDataCopySteps[] = {
    {"Connect", 33},
    {"CopyTables", 522},  // counted row by row
    {"CopyTables: rest of the check", 25},
    {"CopyUserDefinedTypes", 44},
    {"UpdatePromoManufacturers", 3},
    {"UpdateModelGroupNames", 3},
    {"CreateUsageLists", 40},
    {"Genratoren für Id´s werden gesetzt", 8},
    {"Rechte für Exceptions werden erteilt", 4},
    {"Primärschlüssel werden erstellt", 28},
    {"Indizies werden erstellt", 66},
    {"Datenanpassungen werden vorbereitet", 4},
    {"Datenanpassungen werden durchgeführt", 64},
    {"Tempoäre Objekte werden gelöscht", 4},
    {"Fremdschlüssel erstellen", 100},
    {"Trigger aktivieren", 4},
    {"AdjustReportTemplates", 5},
    {"AdjustListingTitles", 5},
    {"CreateUsers", 28},
    {"Zusätzliche Datenupdates werden durchgeführt", 5},
    {"EndOfRun", 5},
};
static_assert(ShareSum(kDataCopySteps) == 1000, "the shares make up the whole run");
