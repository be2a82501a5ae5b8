// The benchmark's phase table: a phase ends where the next begins, in the order they ran,
// and nothing is measured without OV_PHASE_TIMES.
#include "PhaseTimes.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QtGlobal>
#include <thread>

#include "Platform.h"

namespace {

// Sets OV_PHASE_TIMES, or clears it for a null value, for one scope and always clears it on
// destruction, so no case leaves its value behind for the next case or test.
struct EnvironmentValue {
    explicit EnvironmentValue(const char* value) {
        if (value)
            qputenv("OV_PHASE_TIMES", value);
        else
            qunsetenv("OV_PHASE_TIMES");
    }
    ~EnvironmentValue() { qunsetenv("OV_PHASE_TIMES"); }
};

}  // namespace

TEST(PhaseTimes, PhasesEndWhereTheNextBeginsOnlyWhenAskedFor) {
    struct Case {
        const char* value;
        qsizetype phases;  // ended after begin(a), begin(b), begin(c)
    };
    // Unset and empty both measure nothing, while "1" turns measuring on. Three begins close two
    // phases, a and b, because c has no later begin to end it.
    const Case cases[] = {{nullptr, 0}, {"", 0}, {"1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        const EnvironmentValue env(c.value);
        PhaseTimes times;
        times.begin(QStringLiteral("a"));
        volatile double spin = 0;
        // The volatile target keeps the loop from being optimised away, so phase a has measurable
        // wall time and the wall > 0 check holds.
        for (int i = 0; i < 2000000; ++i) spin = spin + 1;  // some processor time for phase a
        times.begin(QStringLiteral("b"));
        times.begin(QStringLiteral("c"));
        ASSERT_EQ(qsizetype(times.phases().size()), c.phases);
        if (!c.phases) {
            // With measuring off, the table text is empty as well, not only the phase list.
            EXPECT_TRUE(times.table().isEmpty());
            continue;
        }
        EXPECT_EQ(times.phases()[0].name, "a");
        EXPECT_EQ(times.phases()[1].name, "b");
        EXPECT_GT(times.phases()[0].wall, 0.0);
        EXPECT_GE(times.phases()[0].cpu, 0.0);
        const QStringList lines = times.table().split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2);
        // A table line is the word phase, two figures with three decimals and the name, separated
        // by tabs; the second line belongs to phase b.
        static const QRegularExpression line(QStringLiteral("^phase\\t\\d+\\.\\d{3}\\t\\d+\\.\\d{3}\\tb$"));
        EXPECT_TRUE(line.match(lines[1]).hasMatch()) << lines[1].toStdString();
    }
}

TEST(PhaseTimes, TheThreadThatRunsThePhasesApartFromTheOthers) {
    const EnvironmentValue env("1");
    auto spin = [] {  // 30 ms of this thread's processor time
        const double until = Platform::threadCpuSeconds() + 0.03;
        while (Platform::threadCpuSeconds() < until) {
        }
    };
    PhaseTimes times;
    times.begin(QStringLiteral("own"));
    spin();
    times.begin(QStringLiteral("others"));
    std::thread other(spin);
    other.join();
    times.begin(QStringLiteral("end"));
    // Three begins close two phases: own holds 30 ms of this thread's processor time, and others
    // holds the spin of a second thread.
    ASSERT_EQ(times.phases().size(), 2u);
    const PhaseTimes::Phase& own = times.phases()[0];
    const PhaseTimes::Phase& others = times.phases()[1];
    EXPECT_GE(own.ownThreadCpu, 0.03);
    // The spin of the joined thread does not count as this thread's time, so ownThreadCpu of
    // others stays near zero, while the process-wide cpu figure still holds that spin.
    EXPECT_LT(others.ownThreadCpu, 0.01);
    EXPECT_GE(others.cpu - others.ownThreadCpu, 0.02);  // clock() counts in coarser steps
    const QStringList lines = times.threadTable().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    static const QRegularExpression line(QStringLiteral("^thread\\t\\d+\\.\\d{3}\\t\\d+\\.\\d{3}\\tothers$"));
    EXPECT_TRUE(line.match(lines[1]).hasMatch()) << lines[1].toStdString();
}
