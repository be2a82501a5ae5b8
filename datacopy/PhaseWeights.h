// The phases of a run of ovDataCopy with their shares of its wall time, per mille, in the
// order they run: the progress records count the whole program with them (RunProgress).
// Measured with `bench/installation/run.sh build/bin 200000 3` (233,054 rows written; the
// medians of the phase table that OV_PHASE_TIMES prints, 23.2 s in all on two shared cores),
// and rounded; the names are the ones it prints. The bench installation has no additional
// updates: their share is a guess. A phase a run skips is passed over with its share.
#pragma once

#include "RunProgress.h"

inline constexpr ProgressStep kDataCopySteps[] = {
    {"Connect", 38},                        // 0.89 s
    {"CopyTables", 408},                    // 9.51 s, counted row by row
    {"CopyTables: rest of the check", 38},  // 0.88 s
    {"CopyUserDefinedTypes", 27},           // 0.63 s
    {"UpdatePromoManufacturers", 5},        // 0.12 s
    {"UpdateModelGroupNames", 3},           // 0.06 s
    {"CreateUsageLists", 61},               // 1.43 s
    {"Genratoren für Id´s werden gesetzt", 7},
    {"Rechte für Exceptions werden erteilt", 5},
    {"Primärschlüssel werden erstellt", 40},  // 0.94 s
    {"Indizies werden erstellt", 105},        // 2.44 s
    {"Datenanpassungen werden vorbereitet", 12},
    {"Datenanpassungen werden durchgeführt", 70},  // 1.64 s
    {"Tempoäre Objekte werden gelöscht", 9},
    {"Fremdschlüssel erstellen", 129},  // 3.00 s
    {"Trigger aktivieren", 6},
    {"AdjustReportTemplates", 1},
    {"AdjustListingTitles", 1},
    {"CreateUsers", 23},  // 0.54 s
    {"Zusätzliche Datenupdates werden durchgeführt", 4},
    {"EndOfRun", 8},  // 0.18 s
};
static_assert(ShareSum(kDataCopySteps) == 1000, "the shares make up the whole run");
