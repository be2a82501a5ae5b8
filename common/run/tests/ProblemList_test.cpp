/*
 * Tests how ProblemList records problems, turns them into lines and a UTF-8 file, and how
 * ReadProblemList reads such a file back. ReadProblemList returns nothing for a file that is cut,
 * empty or missing. A series keeps entries up to its limit, then one summary line for the rest,
 * which counts as one problem.
 */
#include "ProblemList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

// The file's lines in order: count, seconds, phases, then the problems, a series cut after the
// number shown with one line that counts the rest (and counts as one problem).
TEST(ProblemList, LinesOfTheFile) {
    ProblemList list;
    list.startPhase("Tabellenkopie");
    // Four values of LAGER.PREIS with a limit of 2: Wert 1 and Wert 2 are kept, and Wert 3 and
    // Wert 4 fold into one line that uses the plural text with %1 = 2.
    for (int i = 1; i <= 4; ++i)
        list.addOfSeries(kSectionTableCopy, "LAGER.PREIS", QString("Wert %1").arg(i),
                         "… und %1 weitere Werte", "… und 1 weiterer Wert", 2);
    // A different series key starts its own count, so Datum 1 is kept; no singular text is given
    // here.
    list.addOfSeries(kSectionTableCopy, "LAGER.DATUM", "Datum 1", "… und %1 weitere Daten", {}, 2);
    list.startPhase("Schema-Skripte");
    // The carriage return and line feed together, and the tab, each become one space, so the
    // problem stays on one tab-separated line.
    list.add(kSectionScripts, "zwei\r\nZeilen\tund Tab");
    const QStringList lines = list.lines();
    ASSERT_EQ(lines.size(), 9) << lines.join('\n').toStdString();
    // 5 = Wert 1, Wert 2, the summary line, Datum 1 and the script problem.
    EXPECT_EQ(lines[0], "probleme=5");
    EXPECT_TRUE(lines[1].contains(QRegularExpression("^sekunden=\\d+\\.\\d{3}$"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QRegularExpression("^phase=\\d+\\.\\d{3}\tTabellenkopie$")));
    EXPECT_TRUE(lines[3].contains(QRegularExpression("^phase=\\d+\\.\\d{3}\tSchema-Skripte$")));
    const QStringList problems = lines.mid(4);
    EXPECT_EQ(problems, QStringList({"Tabellenkopie\tWert 1", "Tabellenkopie\tWert 2",
                                     "Tabellenkopie\t… und 2 weitere Werte", "Tabellenkopie\tDatum 1",
                                     "Schema-Skripte\tzwei Zeilen und Tab"}));
    EXPECT_EQ(list.count(), 5);
}

TEST(ProblemList, WritesUtf8WithLineFeeds) {
    QTemporaryDir dir;
    ProblemList list;
    list.add(kSectionForeignKeys, "Größe");
    list.write(dir.filePath("x.teil"));
    QFile f(dir.filePath("x.teil"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Only line feeds, no carriage returns, are written.
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_TRUE(bytes.startsWith("probleme=1\nsekunden="));
    EXPECT_TRUE(bytes.endsWith(QString("Fremdschlüssel\tGröße\n").toUtf8()));
}

// What the launcher reads back: the list as written, and nothing from a file that is not a
// whole list.
TEST(ProblemList, ReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Probelauf-Daten.teil");
    ProblemList list;
    list.startPhase("Tabellenkopie");
    // Three values with a limit of 2 leave exactly one over, so the singular text is used instead
    // of the plural.
    for (int i = 0; i < 3; ++i)
        list.addOfSeries(kSectionTableCopy, "LAGER.VK_PREIS", QString("Wert %1").arg(i), "und %1 weitere",
                         "und 1 weiterer", 2);
    list.add(kSectionConversions, "Benutzer \"Hans Meier\" wird nicht angelegt");
    // The sections reached, each once, in the order the program got there.
    list.reach(kSectionTableCopy);
    list.reach(kSectionConversions);
    // This second call for the same section adds nothing to the reached list.
    list.reach(kSectionTableCopy);
    list.write(path);
    const std::optional<ProblemListContent> read = ReadProblemList(path);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->phases.size(), 1u);
    EXPECT_EQ(read->phases[0].first, "Tabellenkopie");
    EXPECT_EQ(read->reached, QStringList({kSectionTableCopy, kSectionConversions}));
    const std::vector<std::pair<QString, QString>> expected = {
        {kSectionTableCopy, "Wert 0"},
        {kSectionTableCopy, "Wert 1"},
        {kSectionTableCopy, "und 1 weiterer"},  // one left: the singular
        {kSectionConversions, "Benutzer \"Hans Meier\" wird nicht angelegt"}};
    EXPECT_EQ(read->entries, expected);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    // Each damaged copy of the good file must be refused. lastIndexOf from size - 2 skips the
    // final line feed and finds the one before the last line, so left(... + 1) drops the last
    // problem line whole. mid after the first line feed drops the count line.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"a problem line missing", whole.left(whole.lastIndexOf('\n', whole.size() - 2) + 1)},
        {"no count", whole.mid(whole.indexOf('\n') + 1)},
        {"empty", QByteArray()},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        EXPECT_FALSE(ReadProblemList(path).has_value());
    }
    // A missing file gives no content rather than an empty list.
    EXPECT_FALSE(ReadProblemList(dir.filePath("fehlt.teil")).has_value());
}
