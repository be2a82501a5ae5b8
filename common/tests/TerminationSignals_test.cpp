// Ctrl-C and SIGTERM as events, also after another handler took the signals over.
#include "TerminationSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>

#include "Installation.h"

namespace {

// The caught signal only reaches the connected lambda while events are processed, so this runs the
// event loop in 20 ms slices for at most ten seconds and reports whether count signals arrived.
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
    // reinstall() takes SIGINT back from the foreign handler; without it the raised SIGINT would
    // go to foreignHandler and never reach caught.
    termination.reinstall();
    ::raise(SIGINT);
    ASSERT_TRUE(waitForSignal(caught, 2));
    EXPECT_EQ(caught, (QList<int>{SIGTERM, SIGINT}));
    // Later signals are still emitted, but received() keeps the first.
    EXPECT_EQ(termination.received(), SIGTERM);  // the first one counts
    EXPECT_EQ(TerminationSignals::exitCodeFor(SIGINT), 130);
    EXPECT_EQ(TerminationSignals::exitCodeFor(SIGTERM), 143);
}

// No event loop runs here, yet received() reports the signal right after raise().
TEST(TerminationSignals, ASignalWithoutAnEventLoopIsSeenByReceived) {
    ensureTestApplication();
    TerminationSignals termination;
    ::raise(SIGINT);
    EXPECT_EQ(termination.received(), SIGINT);
}
