// The benchmark's phase table: a phase ends where the next begins, in the order they ran,
// and nothing is measured without OV_PHASE_TIMES.
#include "PhaseTimes.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QtGlobal>

namespace {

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
    const Case cases[] = {{nullptr, 0}, {"", 0}, {"1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        const EnvironmentValue env(c.value);
        PhaseTimes times;
        times.begin(QStringLiteral("a"));
        volatile double spin = 0;
        for (int i = 0; i < 2000000; ++i) spin = spin + 1;  // some processor time for phase a
        times.begin(QStringLiteral("b"));
        times.begin(QStringLiteral("c"));
        ASSERT_EQ(qsizetype(times.phases().size()), c.phases);
        if (!c.phases) {
            EXPECT_TRUE(times.table().isEmpty());
            continue;
        }
        EXPECT_EQ(times.phases()[0].name, "a");
        EXPECT_EQ(times.phases()[1].name, "b");
        EXPECT_GT(times.phases()[0].wall, 0.0);
        EXPECT_GE(times.phases()[0].cpu, 0.0);
        const QStringList lines = times.table().split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2);
        static const QRegularExpression line(QStringLiteral("^phase\\t\\d+\\.\\d{3}\\t\\d+\\.\\d{3}\\tb$"));
        EXPECT_TRUE(line.match(lines[1]).hasMatch()) << lines[1].toStdString();
    }
}
