// The steps of a run of ovImgCopy with their shares of its wall time, per mille, in the
// order they run: the progress records count the whole program with them (RunProgress).
// Measured with OV_PHASE_TIMES=1 on the installation of `bench/imgcopy/run.sh` (5,000
// pictures of 100 KB, the medians of three runs); the names are the ones it prints.
#pragma once

#include "RunProgress.h"

inline constexpr ProgressStep kImageCopySteps[] = {
    {"Connect", 50},     {"CopyImages", 650},  // counted image by image
    {"ImageCheck", 250}, {"ImageKeyScript", 40}, {"EndOfRun", 10},
};
static_assert(ShareSum(kImageCopySteps) == 1000, "the shares make up the whole run");
