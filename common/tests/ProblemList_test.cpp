/*
 * Checks how ProblemList lays out its report. Problems are filed under a section, whose label
 * prefixes each problem line, and are grouped into timed phases. A series keeps only the first
 * entries up to its limit and counts the rest in one summary line that is itself a problem.
 * write() stores the lines as UTF-8 with bare line feeds.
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
    // With a limit of 2, four values give "Wert 1", "Wert 2" and one line for the remaining two,
    // three problems in all; the separate LAGER.DATUM series and the script problem bring the
    // count to 5.
    for (int i = 1; i <= 4; ++i)
        list.addOfSeries(kSectionTableCopy, "LAGER.PREIS", QString("Wert %1").arg(i),
                         "… und %1 weitere Werte", 2);
    list.addOfSeries(kSectionTableCopy, "LAGER.DATUM", "Datum 1", "… und %1 weitere Daten", 2);
    list.startPhase("Schema-Skripte");
    // The carriage return, the line feed and the tab each become a single space, so a problem
    // always fits on one tab-separated line.
    list.add(kSectionScripts, "zwei\r\nZeilen\tund Tab");
    const QStringList lines = list.lines();
    ASSERT_EQ(lines.size(), 9) << lines.join('\n').toStdString();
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
    // No phase is started, yet the line still carries the section's label.
    list.add(kSectionForeignKeys, "Größe");
    list.write(dir.filePath("x.teil"));
    QFile f(dir.filePath("x.teil"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_TRUE(bytes.startsWith("probleme=1\nsekunden="));
    EXPECT_TRUE(bytes.endsWith(QString("Fremdschlüssel\tGröße\n").toUtf8()));
}
