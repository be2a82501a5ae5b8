// Calendar arithmetic on whole months and years, as the image selection needs it for its
// cut-off date: moving a date by months keeps the day unless the target month is
// shorter, in which case the day becomes that month's last.
#pragma once

#include <QDateTime>

// Gregorian rule.
bool IsLeapYear(int AYear);

// Days of AMonth (1 to 12) in AYear; throws std::out_of_range for any other month.
int DaysPerMonth(int AYear, int AMonth);

// ADate moved by AMonths and AYears (day cut to the end of a shorter month), then by ADays.
// Any of the three may be negative; the time of day stays as it is.
QDateTime IncDate(int ADays, int AMonths, int AYears, const QDateTime& ADate);
