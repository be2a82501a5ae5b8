// The data copy's progress records on the sample installation: the counted work against
// the rows the table copy writes, and the records' place among the progress lines.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "Installation.h"
#include "MigProgress.h"
#include "ProgressChecks.h"
#include "ovMigMsg.h"

TEST(CopyProgress, EstimateAgainstTheRowsCopiedOnTheSampleInstallation) {
    auto inst = Installation::demo();
    inst->installProgram("ovDataCopy");
    const auto run = inst->run("ovDataCopy");
    ASSERT_FALSE(run.messages.isEmpty());
    ASSERT_EQ(run.messages.last().status, msFinished) << run.messages.last().text.toStdString();

    // The table copy's own count follows each "wird kopiert" line (later phases use the same words).
    qint64 written = 0;
    static const QRegularExpression line("^(\\d+) Datensätze in Tabelle .* geschrieben$");
    for (qsizetype i = 1; i < run.messages.size(); ++i)
        if (run.messages[i - 1].text.endsWith(" wird kopiert..."))
            if (const auto m = line.match(run.messages[i].text); m.hasMatch())
                written += m.captured(1).toLongLong();
    ASSERT_GT(written, 0);

    const ProgressCount last = CheckProgressRecords(run.progress, MIGMSG_DATA_PROGRESS);
    EXPECT_LE(std::abs(double(last.total - written)), 0.1 * double(written))
        << "counted " << last.total << ", written " << written;
    EXPECT_EQ(last.done, written);

    // The first count goes out before the first table line, the last before the copy's outcome.
    QStringList order;
    for (const MigMessageLine& m : run.received) order << (ProgressProgram(m.msgId) ? "#" : m.text.left(8));
    const qsizetype firstTable = order.indexOf("Tabelle ");
    ASSERT_GT(firstTable, 0);
    EXPECT_EQ(order.indexOf("#"), firstTable - 1) << order.join('|').toStdString();
    EXPECT_EQ(order.first(), "Migratio");
    EXPECT_LT(order.lastIndexOf("#"), order.size() - 1);
}
