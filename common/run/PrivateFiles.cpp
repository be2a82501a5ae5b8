/*
 * Log files get mode 0640 when the settings let the group read logs, otherwise 0600.
 */
#include "PrivateFiles.h"

#include "Settings.h"

Platform::FileAccess LogFileAccess() {
    return {Settings::current().logsReadableByGroup() ? 0640u : 0600u, true};
}
