/*
 * Shared checks that test a failed run of a copy program from three sides: its progress messages,
 * its log, and standard error. expectFailureMessages applies the status-sequence rule in
 * expectErrorStatus after requiring a normal exit with code 0. expectLogWriteFailure builds on it.
 * The other checks read the log or compare the message list directly.
 */
#include "CopyRunChecks.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "ovMigMsg.h"

namespace copycheck {

namespace {

// Walks the messages once: none may be finished; the first error marks where the error status
// begins, and every message from there on must carry it; that first error's text must be the
// program's failure line.
void expectErrorStatus(const Installation::Run& run, const CopyProgram& program) {
    qsizetype first = -1;
    for (qsizetype i = 0; i < run.messages.size(); ++i) {
        const auto& m = run.messages[i];
        EXPECT_NE(m.status, msFinished) << m.text.toStdString();
        if (first < 0 && m.status == msError) first = i;
        if (first >= 0) {
            EXPECT_EQ(m.status, msError) << m.text.toStdString();
        }
    }
    ASSERT_GE(first, 0) << "no message with the error status";
    EXPECT_EQ(run.messages[first].text, program.failure);
}

}  // namespace

void expectFailureMessages(const Installation::Run& run, const CopyProgram& program) {
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.messages.isEmpty());
    expectErrorStatus(run, program);
}

void expectFailureLog(const Installation& inst, const CopyProgram& program, const QString& cause) {
    const QStringList log = inst.logLines(program.logName);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.filter(program.success).isEmpty());
    const qsizetype failure =
        log.indexOf(QRegularExpression(".* - .* " + QRegularExpression::escape(program.failure)));
    // The failure line is found by its text after a timestamp-and-level prefix.
    ASSERT_GT(failure, 7) << log.join('\n').toStdString();  // system information and start header first
    // a line of its own says why, before the first failure line
    if (!cause.isEmpty())
        EXPECT_FALSE(log.mid(0, failure).filter(cause).isEmpty()) << log.join('\n').toStdString();
    else
        EXPECT_NE(log[failure - 1], QString(80, '-')) << "no cause before the failure line";
}

void expectNoLogFailure(const Installation::Run& run, const CopyProgram& program) {
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    // Exactly two error messages: first the one saying the log cannot be created, then the failure
    // line; standard error must also name the log.
    ASSERT_EQ(run.messages.size(), 2);
    for (const auto& m : run.messages) EXPECT_EQ(m.status, msError);
    EXPECT_EQ(run.messages.last().text, program.failure);
    EXPECT_TRUE(run.messages.first().text.contains("kann nicht erstellt werden"))
        << run.messages.first().text.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(program.logName)) << run.err.toStdString();
}

void expectLogWriteFailure(const Installation::Run& run, const CopyProgram& program) {
    QStringList all;
    for (const auto& m : run.messages) all << QStringLiteral("%1 %2").arg(m.status).arg(m.text);
    SCOPED_TRACE(all.join(u'\n').toStdString());
    expectFailureMessages(run, program);
    ASSERT_GE(run.messages.size(), 2);
    EXPECT_EQ(run.messages.last().text, program.failure);
    qsizetype reasons = 0;
    // Exactly one message may name both the write error and this program's log.
    for (const auto& m : run.messages)
        if (m.text.contains("Fehler beim Schreiben in die Datei") && m.text.contains(program.logName))
            ++reasons;
    EXPECT_EQ(reasons, 1);
}

}  // namespace copycheck
