/*
 * Verifies the progress records a copy program sends during a test run. CheckProgressRecords walks
 * the records in order, tracking the expected status and the previous count, and returns the last
 * count. CheckProgressOfASuccessfulRun builds on it and compares that count with the two messages
 * that end the received list.
 */
#include "ProgressChecks.h"

#include <gtest/gtest.h>

#include "ovMigMsg.h"

ProgressCount CheckProgressRecords(const QList<MigMessageLine>& records, qint32 msgId) {
    const ProgressCount failed{-1, -1};
    // With fewer than two records there is no first and last count to compare.
    if (records.size() < 2) {
        ADD_FAILURE() << "expected a first and a last count, got " << records.size() << " records";
        return failed;
    }
    ProgressCount last{-1, -1};
    quint8 status = msStarted;
    for (const MigMessageLine& record : records) {
        EXPECT_EQ(record.msgId, msgId);
        // The program's status at the time: 1 while it works, 2 once its end has begun.
        if (record.status == msFinished && status == msStarted) status = msFinished;
        EXPECT_EQ(record.status, status);
        const auto count = DecodeProgressText(record.text);
        if (!count) {
            ADD_FAILURE() << "no count: " << record.text.toStdString();
            return failed;
        }
        // last.done is still -1 only for the first record, which must start at 0; every later
        // record must keep the first record's total.
        if (last.done < 0)
            EXPECT_EQ(count->done, 0);
        else
            EXPECT_EQ(count->total, last.total);
        // The count must strictly climb, so a repeated done value also fails.
        EXPECT_GT(count->done, last.done);
        last = *count;
    }
    return last;
}

void CheckProgressOfASuccessfulRun(const Installation::Run& run, qint32 progressId) {
    const ProgressCount last = CheckProgressRecords(run.progress, progressId);
    EXPECT_EQ(last.done, last.total);
    ASSERT_GE(run.received.size(), 2);
    const MigMessageLine& closing = run.received.last();
    EXPECT_EQ(closing.status, msFinished) << closing.text.toStdString();
    const MigMessageLine& beforeClosing = run.received[run.received.size() - 2];
    EXPECT_EQ(beforeClosing.msgId, progressId) << beforeClosing.text.toStdString();
    EXPECT_EQ(DecodeProgressText(beforeClosing.text), last);
    // Every record but the last must stay below its total; the last one reaching the total is
    // checked above.
    for (qsizetype i = 0; i + 1 < run.progress.size(); ++i) {
        if (const auto count = DecodeProgressText(run.progress[i].text)) {
            EXPECT_LT(count->done, count->total) << run.progress[i].text.toStdString();
        }
    }
}
