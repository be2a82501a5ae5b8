/*
 * Checks that a count of exactly 1 takes the singular and every other count, 0 included, the
 * plural, with the number written in front.
 */
#include "CountedNoun.h"

#include <gtest/gtest.h>

TEST(CountedNoun, OneAndMany) {
    const struct {
        qint64 count;
        const char* rows;
        const char* values;
    } cases[] = {
        {0, "0 Datensätze", "0 weitere Werte"},       {1, "1 Datensatz", "1 weiterer Wert"},
        {2, "2 Datensätze", "2 weitere Werte"},       {11, "11 Datensätze", "11 weitere Werte"},
        {101, "101 Datensätze", "101 weitere Werte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(RowCountText(c.count), QString::fromUtf8(c.rows));
        EXPECT_EQ(CountedNoun(c.count, "weiterer Wert", "weitere Werte"), QString::fromUtf8(c.values));
    }
}
