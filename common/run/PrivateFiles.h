// Logs and reports hold customer values (table names, stock numbers, failing rows): they
// are the user's alone, or the installation's group may read them when the settings say
// so (GroupMayRead). The bits are set even on a file that was there before.
#pragma once

#include "Platform.h"

Platform::FileAccess LogFileAccess();
