// Ctrl-C and SIGTERM as events, also after another handler took the signals over.
#include "TerminationSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>

#include "Installation.h"

namespace {

bool waitForSignal(const QList<int>& caught, int count) {
    QDeadlineTimer deadline(10000);
    while (caught.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return caught.size() >= count;
}

extern "C" void foreignHandler(int) {}

}  // namespace

TEST(TerminationSignals, BothSignalsArriveAsEventsAndOursWinAfterReinstall) {
    ensureTestApplication();
    TerminationSignals termination;
    QList<int> caught;
    QObject::connect(&termination, &TerminationSignals::caught, [&](int s) { caught << s; });
    EXPECT_EQ(termination.received(), 0);

    ::raise(SIGTERM);
    ASSERT_TRUE(waitForSignal(caught, 1));
    EXPECT_EQ(caught, QList<int>{SIGTERM});
    EXPECT_EQ(termination.received(), SIGTERM);

    // as the database client library does when it first connects
    std::signal(SIGINT, foreignHandler);
    termination.reinstall();
    ::raise(SIGINT);
    ASSERT_TRUE(waitForSignal(caught, 2));
    EXPECT_EQ(caught, (QList<int>{SIGTERM, SIGINT}));
    EXPECT_EQ(termination.received(), SIGTERM);  // the first one counts
    EXPECT_EQ(TerminationSignals::exitCodeFor(SIGINT), 130);
    EXPECT_EQ(TerminationSignals::exitCodeFor(SIGTERM), 143);
}

TEST(TerminationSignals, ASignalWithoutAnEventLoopIsSeenByReceived) {
    ensureTestApplication();
    TerminationSignals termination;
    ::raise(SIGINT);
    EXPECT_EQ(termination.received(), SIGINT);
}

TEST(TerminationSignals, HangupArrivesAsTheOthersDo) {
    ensureTestApplication();
    struct sigaction current = {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &current), 0);
    if (current.sa_handler == SIG_IGN) GTEST_SKIP() << "started with SIGHUP ignored (nohup): it stays so";
    TerminationSignals termination;
    QList<int> caught;
    QObject::connect(&termination, &TerminationSignals::caught, [&](int s) { caught << s; });
    ::raise(SIGHUP);
    ASSERT_TRUE(waitForSignal(caught, 1));
    EXPECT_EQ(caught, QList<int>{SIGHUP});
    EXPECT_EQ(TerminationSignals::exitCodeFor(SIGHUP), 129);
}

// A process that has answered one signal and is on its way out must not be ended by the
// default action of the next: the handlers stay, what comes is dropped.
TEST(TerminationSignals, HandlersOutliveTheObject) {
    ensureTestApplication();
    { TerminationSignals termination; }
    for (const int s : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(s);
        struct sigaction current = {};
        ASSERT_EQ(::sigaction(s, nullptr, &current), 0);
        EXPECT_NE(current.sa_handler, SIG_DFL);
        ::raise(s);  // with the default action this test program would end here
    }
    TerminationSignals next;
    EXPECT_EQ(next.received(), 0);  // nothing of the dropped ones reaches a later object
}
