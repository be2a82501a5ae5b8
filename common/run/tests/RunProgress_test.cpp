// The count of a whole run: steps by their shares, items inside the step that counts them,
// and the total only once the program is done.
#include "RunProgress.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

constexpr ProgressStep kSteps[] = {{"connect", 100}, {"copy", 600}, {"scripts", 290}, {"end", 10}};

}  // namespace

TEST(RunProgress, StepsCountByTheirSharesAndOnlyCompleteReachesTheTotal) {
    static_assert(ShareSum(kSteps) == 1000);
    QStringList sent;
    RunProgress progress(
        kSteps, [&](const QString& text) { sent << text; }, std::chrono::milliseconds(0));
    EXPECT_EQ(progress.total(), 1000000);
    progress.advance();  // before the first step nothing goes out
    EXPECT_TRUE(sent.isEmpty());

    const struct {
        const char* name;
        std::function<void()> act;
        QStringList expected;  // sent by it
    } cases[] = {
        {"the first step", [&] { progress.begin(u"connect"); }, {"0/1000000"}},
        {"a name not in the list", [&] { progress.begin(u"Connect"); }, {}},
        {"the copy starts", [&] { progress.begin(u"copy"); }, {"100000/1000000"}},
        {"its items are counted", [&] { progress.countItems(4); }, {}},  // still where it started
        {"one item of four", [&] { progress.advance(); }, {"250000/1000000"}},
        {"three more", [&] { progress.advance(3); }, {"700000/1000000"}},
        {"more than counted stays in the step", [&] { progress.advance(2); }, {}},
        {"a step back changes nothing", [&] { progress.begin(u"connect"); }, {}},
        {"a step left out is passed", [&] { progress.begin(u"end"); }, {"990000/1000000"}},
        {"the last step's items",
         [&] {
             progress.countItems(1);
             progress.advance();
         },
         {"999999/1000000"}},
        {"done", [&] { progress.complete(); }, {"1000000/1000000"}},
        {"done once", [&] { progress.complete(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        c.act();
        EXPECT_EQ(sent, c.expected);
    }
}

TEST(RunProgress, ItemsSendAtMostOncePerInterval) {
    QStringList sent;
    RunProgress progress(
        kSteps, [&](const QString& text) { sent << text; }, std::chrono::hours(1));
    progress.begin(u"copy");
    progress.countItems(10);
    for (int i = 0; i < 10; ++i) progress.advance();
    EXPECT_EQ(sent, QStringList{"100000/1000000"});  // inside the interval
    progress.begin(u"scripts");                      // a step always tells
    EXPECT_EQ(sent, (QStringList{"100000/1000000", "700000/1000000"}));
}
