/*
 * Tests the Gregorian leap-year rule, the days of each month in a common and a leap year, and
 * out_of_range for months 0 and 13. It also tests IncDate moving a date by months, years and days.
 * The day is cut to a shorter month's end before the day shift is applied, and the time of day is
 * kept.
 */
#include "qbDateUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(IsLeapYear, GregorianRule) {
    const struct {
        int year;
        bool leap;
    } cases[] = {
        {2024, true},  {2023, false}, {1900, false}, {2000, true},
        {2100, false}, {2400, true},  {1, false},    {4, true},
    };
    // 1900 and 2100 are divisible by 100 but not by 400, so they are not leap years; 2000 and 2400
    // are.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(IsLeapYear(c.year), c.leap);
    }
}

TEST(DaysPerMonth, EveryMonth) {
    const int common[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(DaysPerMonth(2023, m), common[m - 1]);
        EXPECT_EQ(DaysPerMonth(2024, m), m == 2 ? 29 : common[m - 1]);
    }
    EXPECT_EQ(DaysPerMonth(1900, 2), 28);
    EXPECT_EQ(DaysPerMonth(2000, 2), 29);
}

TEST(DaysPerMonth, RefusesMonthsOutsideTheYear) {
    EXPECT_THROW(DaysPerMonth(2024, 0), std::out_of_range);
    EXPECT_THROW(DaysPerMonth(2024, 13), std::out_of_range);
}

TEST(IncDate, MovesByMonthsYearsAndDays) {
    const struct {
        const char* name;
        QDate from;
        int days, months, years;
        QDate want;
    } cases[] = {
        // the image selection's three limits
        {"3 months from 31 May into a leap February", {2024, 5, 31}, -1, -3, 0, {2024, 2, 28}},
        {"6 months back over the year end", {2024, 5, 31}, -1, -6, 0, {2023, 11, 29}},
        {"one year back from 29 February", {2024, 2, 29}, -1, 0, -1, {2023, 2, 27}},
        {"3 months from 31 May 2023, common February", {2023, 5, 31}, -1, -3, 0, {2023, 2, 27}},
        {"plain month back", {2024, 12, 11}, -1, -3, 0, {2024, 9, 10}},
        {"day 1 goes into the previous month", {2024, 7, 1}, -1, -6, 0, {2023, 12, 31}},
        // month counts of a year or more are split into years and months
        {"minus 12 months is minus one year", {2024, 3, 15}, 0, -12, 0, {2023, 3, 15}},
        {"minus 14 months", {2024, 3, 15}, 0, -14, 0, {2023, 1, 15}},
        {"minus 15 months wraps once more", {2024, 3, 15}, 0, -15, 0, {2022, 12, 15}},
        {"plus 10 months over the year end", {2024, 5, 31}, 0, 10, 0, {2025, 3, 31}},
        {"plus 9 months into a short month", {2024, 5, 31}, 0, 9, 0, {2025, 2, 28}},
        {"plus 25 months", {2023, 11, 30}, 0, 25, 0, {2025, 12, 30}},
        {"years and months together", {2024, 1, 31}, 0, 1, 2, {2026, 2, 28}},
        {"days only, over a month end", {2024, 2, 28}, 2, 0, 0, {2024, 3, 1}},
        {"large day count", {2024, 1, 1}, 366, 0, 0, {2025, 1, 1}},
        {"nothing", {2024, 6, 30}, 0, 0, 0, {2024, 6, 30}},
    };
    // First case: May minus 3 months is February 2024, so day 31 is cut to 29, then -1 day gives
    // 28 February. For March minus 15 months, -15 % 12 = -3 gives month 0, which wraps to 12 with
    // one year less, and -15 / 12 = -1 takes one more year, giving December 2022.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Midnight is used as the time, since only the date is compared.
        const QDateTime got = IncDate(c.days, c.months, c.years, QDateTime(c.from, QTime(0, 0)));
        EXPECT_EQ(got.date(), c.want) << got.date().toString(Qt::ISODate).toStdString();
    }
}

TEST(IncDate, KeepsTheTimeOfDay) {
    const QDateTime from(QDate(2024, 5, 31), QTime(14, 3, 5, 250));
    const QDateTime got = IncDate(-1, -3, 0, from);
    EXPECT_EQ(got.date(), QDate(2024, 2, 28));
    // IncDate changes only the date, so the time must be unchanged down to the millisecond.
    EXPECT_EQ(got.time(), QTime(14, 3, 5, 250));
}
