/*
 * Checks that StartDelayMs accepts only a plain whole number of milliseconds from 0 to 600000,
 * with surrounding blanks allowed, and falls back to 5000 for anything else.
 */
#include "StartDelay.h"

#include <gtest/gtest.h>

namespace {

TEST(StartDelay, OnlyAPlainNumberOfMillisecondsOverridesTheFiveSeconds) {
    const struct {
        const char* value;
        int want;
    } cases[] = {
        {"", 5000},       {"0", 0},     {"250", 250},  {" 40 ", 40},  {"600000", 600000},
        {"600001", 5000}, {"-1", 5000}, {"1.5", 5000}, {"abc", 5000}, {"12ms", 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(StartDelayMs(QByteArray(c.value)), c.want);
    }
}

}  // namespace
