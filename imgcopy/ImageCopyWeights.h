// The steps of a run of ovImgCopy with their shares of its wall time, per mille, in the
// order they run: the progress records count the whole program with them (RunProgress).
// Measured with `bench/imgcopy/run.sh build 5000` (5,000 pictures of 100 KB; the medians of
// three runs of the step table that OV_PHASE_TIMES prints, 7.35 s in all on two shared
// cores), and rounded; the names are the ones it prints.
#pragma once

#include "RunProgress.h"

inline constexpr ProgressStep kImageCopySteps[] = {
    {"Connect", 52},        // 0.38 s
    {"CopyImages", 816},    // 5.99 s, counted image by image
    {"ImageCheck", 110},    // 0.81 s
    {"ImageKeyScript", 4},  // 0.03 s
    {"EndOfRun", 18},       // 0.14 s
};
static_assert(ShareSum(kImageCopySteps) == 1000, "the shares make up the whole run");
