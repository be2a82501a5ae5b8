#include "qbDateUtils.h"

#include <algorithm>
#include <stdexcept>

bool IsLeapYear(int AYear) { return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0); }

int DaysPerMonth(int AYear, int AMonth) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (AMonth < 1 || AMonth > 12) throw std::out_of_range("month must be 1 to 12");
    return AMonth == 2 && IsLeapYear(AYear) ? 29 : kDays[AMonth - 1];
}

QDateTime IncDate(int ADays, int AMonths, int AYears, const QDateTime& ADate) {
    const QDate date = ADate.date();
    int year = date.year();
    int month = date.month();
    int day = date.day();

    // C++ division truncates toward zero and the remainder takes the dividend's sign,
    // which is exactly the split into whole years and leftover months we want.
    month += AMonths % 12;
    year += AYears + AMonths / 12;
    if (month < 1) {
        month += 12;
        --year;
    } else if (month > 12) {
        month -= 12;
        ++year;
    }
    day = std::min(day, DaysPerMonth(year, month));

    QDateTime result = ADate;
    result.setDate(QDate(year, month, day).addDays(ADays));
    return result;
}
