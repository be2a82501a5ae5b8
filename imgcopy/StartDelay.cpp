/*
 * Reads the start delay; blank, non-numeric, negative or over-600000 values give 5000.
 */
#include "StartDelay.h"

#include <QtGlobal>

int StartDelayMs(const QByteArray& environmentValue) {
    bool ok = false;
    const int value = environmentValue.trimmed().toInt(&ok);
    return ok && value >= 0 && value <= 600000 ? value : kDefaultStartDelayMs;
}

int StartDelayMs() { return StartDelayMs(qgetenv("OV_IMGCOPY_DELAY_MS")); }
