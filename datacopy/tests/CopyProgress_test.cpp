// The data copy's progress records on the sample installation: they count the whole run, so
// that the launcher shows 100 % only once the program is done, and every phase the run goes
// through has its share.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "CopyEstimate.h"
#include "Installation.h"
#include "MappingTable.h"
#include "MigProgress.h"
#include "PhaseWeights.h"
#include "ProgressChecks.h"
#include "TestDb.h"
#include "ovMigMsg.h"

TEST(CopyProgress, TheWholeRunCountsAndOnlyItsEndReachesTheTotal) {
    auto inst = Installation::demo();
    inst->installProgram("ovDataCopy");
    qputenv("OV_PHASE_TIMES", "1");
    const auto run = inst->run("ovDataCopy");
    qunsetenv("OV_PHASE_TIMES");
    ASSERT_FALSE(run.messages.isEmpty());
    ASSERT_EQ(run.messages.last().status, msFinished) << run.messages.last().text.toStdString();
    CheckProgressOfASuccessfulRun(run, MIGMSG_DATA_PROGRESS);

    // The first count goes out before the first table line.
    QStringList order;
    for (const MigMessageLine& m : run.received) order << (ProgressProgram(m.msgId) ? "#" : m.text.left(8));
    const qsizetype firstTable = order.indexOf("Tabelle ");
    ASSERT_GT(firstTable, 0);
    EXPECT_EQ(order.first(), "Migratio");
    EXPECT_LT(order.indexOf("#"), firstTable) << order.join('|').toStdString();

    // Every phase the run went through has a share, in the order of the table; a phase
    // announced to the launcher moves the count first.
    QStringList ran;
    for (const QString& line : QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith("phase\t")) ran << line.section(u'\t', 3);
    // Before the connection only the mapping is read: the count starts with the connection.
    ASSERT_TRUE(ran.contains("Connect")) << ran.join('|').toStdString();
    ran = ran.mid(ran.indexOf("Connect"));
    QStringList weighted;
    for (const ProgressStep& step : kDataCopySteps) weighted << QString::fromUtf8(step.name);
    qsizetype at = 0;
    for (const QString& phase : ran) {
        const qsizetype found = weighted.indexOf(phase, at);
        EXPECT_GE(found, at) << phase.toStdString() << " has no share after " << at;
        if (found >= 0) at = found + 1;
        for (qsizetype i = 1; i < run.received.size(); ++i) {
            if (run.received[i].msgId == MIGMSG_DATA_COPY && run.received[i].text == phase) {
                EXPECT_EQ(run.received[i - 1].msgId, MIGMSG_DATA_PROGRESS) << phase.toStdString();
            }
        }
    }
    EXPECT_EQ(ran.last(), "EndOfRun");
    EXPECT_GE(ran.size(), weighted.size() - 1);  // the sample has no additional updates

    // The rows counted before the copy, the share of the copy row by row, against those written.
    qint64 written = 0;
    static const QRegularExpression line("^(\\d+) Datensätze in Tabelle .* geschrieben$");
    for (qsizetype i = 1; i < run.messages.size(); ++i)
        if (run.messages[i - 1].text.endsWith(" wird kopiert..."))
            if (const auto m = line.match(run.messages[i].text); m.hasMatch())
                written += m.captured(1).toLongLong();
    ASSERT_GT(written, 0);
    MemTable mapping = MappingTable::create();
    mapping.open();
    MappingTable::loadFile(inst->path("mapping.dat"), mapping);
    auto old = testdb::connectOld(inst->oldMain());
    const qint64 counted = CountRowsToCopy(*old, mapping);
    EXPECT_LE(std::abs(double(counted - written)), 0.1 * double(written))
        << "counted " << counted << ", written " << written;
}
