/*
 * Tests how a progress count travels as text and which message ids count as progress. The decoder
 * accepts only two non-negative decimal numbers joined by one slash, with no spaces and no
 * overflow. The encoder gives back the exact text for each accepted count. A count encoded this
 * way also survives a full message record.
 */
#include "MigProgress.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "ovMigMsg.h"

TEST(ProgressText, RoundTripAndRefusals) {
    const struct {
        const char* text;
        std::optional<ProgressCount> count;
    } cases[] = {
        {"0/0", ProgressCount{0, 0}},
        {"17/250", ProgressCount{17, 250}},
        {"5000000000/6000000000", ProgressCount{5000000000LL, 6000000000LL}},  // past 32 bits
        {"", std::nullopt},
        {"17", std::nullopt},
        {"-1/5", std::nullopt},
        {"1/5/", std::nullopt},
        {" 1/5", std::nullopt},
        {"Tabelle Lager wird kopiert...", std::nullopt},
        {"1234567890123456789/1", std::nullopt},  // would overflow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecodeProgressText(QString::fromLatin1(c.text)), c.count);
        // Only accepted texts are encoded back, since a refused text has no count; the round trip
        // shows the encoder adds no padding or sign, so {17, 250} gives exactly "17/250".
        if (c.count) {
            EXPECT_EQ(EncodeProgressText(*c.count), QString::fromLatin1(c.text));
        }
    }
}

TEST(ProgressRecord, OwnIdsInTheSpecifiedRecord) {
    EXPECT_EQ(ProgressProgram(MIGMSG_DATA_PROGRESS), 1);
    EXPECT_EQ(ProgressProgram(MIGMSG_IMG_PROGRESS), 2);
    // Copy ids, zero and an unrelated large id all map to 0, so 0 means the record is not a
    // progress record.
    for (const qint32 id : {MIGMSG_DATA_COPY, MIGMSG_IMG_COPY, 0, 30000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ProgressProgram(id), 0);
    }
    // The progress ids differ from the ids a receiver of the progress lines acts on.
    EXPECT_NE(MIGMSG_DATA_PROGRESS, MIGMSG_DATA_COPY);
    EXPECT_NE(MIGMSG_IMG_PROGRESS, MIGMSG_IMG_COPY);
    // The count {3, 9} is turned into text, wrapped in a record with status msStarted, decoded and
    // parsed again, so id, status and count all come through intact.
    const QByteArray record = EncodeMigMessage(EncodeProgressText({3, 9}), MIGMSG_IMG_PROGRESS, msStarted);
    ASSERT_EQ(record.size(), 261);
    const auto decoded = DecodeMigMessage(record);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->msgId, MIGMSG_IMG_PROGRESS);
    EXPECT_EQ(decoded->status, msStarted);
    EXPECT_EQ(DecodeProgressText(decoded->text), (ProgressCount{3, 9}));
}
