/*
 * Checks, case by case, how ProgressEstimate turns two progress records into a whole percent and
 * an estimate of minutes left, how such states become German status lines, and when IntervalGate
 * lets a call through. Each estimate case gives a new estimate a record at 0 ms, and the rate is
 * taken from that first record on: in "steady", 100 rows in 60 s leave 900 rows, which is 540 s or
 * 9 minutes. A remaining value of -1 means no estimate, which the table expects when it is too
 * early (9999 ms), when too little or nothing is done, and when the work is done.
 */
#include "ProgressEstimate.h"

#include <gtest/gtest.h>

TEST(ProgressEstimate, PercentAndRemainingTime) {
    // Each case: a first record at 0 ms, then one at atMs; the state of the second.
    const struct {
        const char* name;
        ProgressCount first;
        ProgressCount second;
        qint64 atMs;
        // Whole percent, rounded down (2 of 300 gives 0, 3 gives 1), and minutes left, rounded up
        // (90 s gives 2), or -1.
        ProgressState want;
    } cases[] = {
        {"too early for a rate", {0, 1000}, {100, 1000}, 9999, {10, -1}},
        {"steady: 10 % in 60 s", {0, 1000}, {100, 1000}, 60000, {10, 9}},
        {"rounded up: 90 s", {0, 1000}, {100, 1000}, 10000, {10, 2}},
        {"rounded up: 84 s", {0, 1000}, {250, 1000}, 28000, {25, 2}},
        {"a minute", {0, 1000}, {500, 1000}, 60000, {50, 1}},
        {"less than a minute: 59.9 s", {0, 1000}, {500, 1000}, 59900, {50, 0}},
        {"less than a minute: the last 60 ms", {0, 1000}, {999, 1000}, 60000, {99, 0}},
        {"rate from the first record on", {500, 1000}, {600, 1000}, 60000, {60, 4}},
        {"too little work done", {0, 100000}, {1999, 100000}, 60000, {1, -1}},
        {"nothing done", {0, 1000}, {0, 1000}, 60000, {0, -1}},
        {"done", {0, 1000}, {1000, 1000}, 60000, {100, -1}},
        {"more rows than counted", {0, 1000}, {1200, 1000}, 60000, {100, -1}},
        {"nothing to do", {0, 0}, {0, 0}, 60000, {100, -1}},
        {"huge and done",
         {0, 999999999999999999},
         {999999999999999999, 999999999999999999},
         60000,
         {100, -1}},
        {"huge, one short",
         {0, 999999999999999999},
         {999999999999999998, 999999999999999999},
         60000,
         {99, 0}},
        {"huge, a third", {0, 999999999999999999}, {333333333333333333, 999999999999999999}, 9999, {33, -1}},
        {"largest total",
         {0, 9223372036854775807},
         {4611686018427387904, 9223372036854775807},
         60000,
         {50, 1}},
        {"just below a step", {0, 300}, {2, 300}, 9999, {0, -1}},
        {"on a step", {0, 300}, {3, 300}, 9999, {1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new estimate for each case, so no record of an earlier case enters the rate.
        ProgressEstimate estimate;
        const ProgressState first = estimate.update(c.first, 0);
        // A single record gives no rate, so the first state never carries minutes.
        EXPECT_EQ(first.remainingMinutes, -1);
        EXPECT_EQ(estimate.update(c.second, c.atMs), c.want);
    }
}

TEST(ProgressEstimate, Texts) {
    const struct {
        ProgressState state;
        bool rehearsal;
        const char* remaining;
        const char* line;
    } cases[] = {
        {{0, -1}, false, "", "0 % kopiert"},
        {{45, 12}, false, "noch etwa 12 Minuten", "45 % kopiert, noch etwa 12 Minuten"},
        {{97, 1}, false, "noch etwa 1 Minute", "97 % kopiert, noch etwa 1 Minute"},
        {{99, 0}, false, "noch weniger als eine Minute", "99 % kopiert, noch weniger als eine Minute"},
        // A rehearsal copies nothing of the installation.
        {{45, 12}, true, "noch etwa 12 Minuten", "Probelauf: 45 % durchlaufen, noch etwa 12 Minuten"},
        {{100, -1}, true, "", "Probelauf: 100 % durchlaufen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // -1 minutes yields an empty text, and the line then ends after the percent.
        EXPECT_EQ(RemainingText(c.state.remainingMinutes), QString::fromUtf8(c.remaining));
        EXPECT_EQ(ProgressLineText(c.state, c.rehearsal), QString::fromUtf8(c.line));
    }
}

TEST(IntervalGate, FirstCallThenEveryInterval) {
    IntervalGate gate(10000);
    const struct {
        qint64 at;
        bool due;
    } calls[] = {{5000, true}, {5001, false}, {14999, false}, {15000, true}, {24000, false}, {40000, true}};
    for (const auto& c : calls) {
        SCOPED_TRACE(c.at);
        // Due on the first call, then not again until 10000 ms have passed: 15000 is due, 24000 is
        // not, 40000 is.
        EXPECT_EQ(gate.due(c.at), c.due);
    }
}
