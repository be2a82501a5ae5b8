#include "ProgressChecks.h"

#include <gtest/gtest.h>

#include "ovMigMsg.h"

ProgressCount CheckProgressRecords(const QList<MigMessageLine>& records, qint32 msgId) {
    const ProgressCount failed{-1, -1};
    if (records.size() < 2) {
        ADD_FAILURE() << "expected a first and a last count, got " << records.size() << " records";
        return failed;
    }
    ProgressCount last{-1, -1};
    for (const MigMessageLine& record : records) {
        EXPECT_EQ(record.msgId, msgId);
        EXPECT_EQ(record.status, msStarted);
        const auto count = DecodeProgressText(record.text);
        if (!count) {
            ADD_FAILURE() << "no count: " << record.text.toStdString();
            return failed;
        }
        if (last.done < 0)
            EXPECT_EQ(count->done, 0);
        else
            EXPECT_EQ(count->total, last.total);
        EXPECT_GT(count->done, last.done);
        last = *count;
    }
    return last;
}
