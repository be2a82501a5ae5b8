// The image copy starts its work 5 seconds after the program starts. Tests shorten the
// wait with the environment variable OV_IMGCOPY_DELAY_MS (milliseconds, 0 or more); it is
// meant for tests only, an installation never sets it.
#pragma once

#include <QByteArray>

inline constexpr int kDefaultStartDelayMs = 5000;

// The delay for the given value of OV_IMGCOPY_DELAY_MS: the default unless it is a whole
// number from 0 to 600000.
int StartDelayMs(const QByteArray& environmentValue);
// The delay of this process.
int StartDelayMs();
