/*
 * Tests MappingText::parse and MappingText::format with the WINDOWS-1252 codec. It covers a sample
 * text with a byte order mark, comments, blank lines, CR and CR LF line ends and a table without
 * map:, the empty-number null case, each rejected input with the line its error names, the longest
 * accepted names, and a format-then-parse round trip compared as saved file bytes.
 */
#include "MappingText.h"

#include <gtest/gtest.h>

#include "MappingTable.h"
#include "MemTableFile.h"

namespace {

const AnsiCodec cp1252(QStringLiteral("WINDOWS-1252"));

// The map of ARTIKEL keeps an indented line and a line starting with '#', drops the blank and
// whitespace-only lines, and ends at "A==B=C\r", where a bare CR alone ends the line before
// [KUNDE].
const char16_t* const sample =
    u"\uFEFF# Tabellen der Migration\n"
    u"\n"
    u"[ARTIKEL]\n"
    u"dst=TEILE\n"
    u"label=Artikel & Größen\n"
    u"id=-12\n"
    u"special=1\n"
    u"map:\n"
    u"NR=TEIL_NR\n"
    u"\n"
    u"  EINRUECK=X\n"
    u"   \t\n"
    u"# bleibt=stehen\r\n"
    u"A==B=C\r"
    u"[KUNDE]\n"
    u"label=\n"
    u"dst=KUNDEN \n"
    u"\n"
    u"[LEER]\n"
    u"dst=LEER\n"
    u"label=Leer\n"
    u"map:\n";

}  // namespace

TEST(MappingText, ParsesTablesInTextOrder) {
    const MemTable table = MappingText::parse(QString::fromUtf16(sample), cp1252);
    ASSERT_EQ(table.recordCount(), 3);
    const MemRow& artikel = table.rows()[0];
    // MemRow field order here is source, destination, map memo, special, id, label; the map lines
    // are joined with CR LF and keep everything after the first '=' of "A==B=C".
    EXPECT_EQ(artikel, (MemRow{QStringLiteral("ARTIKEL"), QStringLiteral("TEILE"),
                               QStringLiteral("NR=TEIL_NR\r\n  EINRUECK=X\r\n# bleibt=stehen\r\nA==B=C"),
                               true, -12, QStringLiteral("Artikel & Größen")}));
    // Defaults for id and special; values verbatim including a trailing blank; no map: no memo.
    EXPECT_EQ(table.rows()[1], (MemRow{QStringLiteral("KUNDE"), QStringLiteral("KUNDEN "), QVariant(), false,
                                       0, QString("")}));
    // LEER has map: with no lines after it, and its memo (index 2) still stays null.
    EXPECT_FALSE(table.rows()[2][2].isValid());
}

// Index 3 is special and index 4 is id, both null when written as "id=" and "special=".
TEST(MappingText, EmptyNumberIsNull) {
    const MemTable table = MappingText::parse(QStringLiteral("[A]\ndst=B\nlabel=C\nid=\nspecial=\n"), cp1252);
    ASSERT_EQ(table.recordCount(), 1);
    EXPECT_FALSE(table.rows()[0][3].isValid());
    EXPECT_FALSE(table.rows()[0][4].isValid());
}

TEST(MappingText, RejectsWhatTheFileCannotHold) {
    const struct {
        const char* name;
        const char16_t* text;
        const char* line;
    } cases[] = {
        {"key before table", u"dst=X\n", "Zeile 1:"},
        {"unknown key", u"[A]\ndst=B\nlabel=C\ndts=D\n", "Zeile 4:"},
        {"line without =", u"[A]\ndst=B\nlabel=C\nfoo\n", "Zeile 4:"},
        {"missing dst", u"[A]\nlabel=C\n", "Zeile 1:"},
        {"missing label", u"# x\n[A]\ndst=B\n[B]\ndst=B\nlabel=L\n", "Zeile 2:"},
        {"duplicate key", u"[A]\ndst=B\ndst=C\nlabel=L\n", "Zeile 3:"},
        {"header without ]", u"[A\ndst=B\nlabel=L\n", "Zeile 1:"},
        {"id out of range", u"[A]\ndst=B\nlabel=L\nid=32768\n", "Zeile 4:"},
        {"id not a number", u"[A]\ndst=B\nlabel=L\nid=x\n", "Zeile 4:"},
        {"special 2", u"[A]\ndst=B\nlabel=L\nspecial=2\n", "Zeile 4:"},
        {"source too long", u"[123456789012345678901234567890123456]\ndst=B\nlabel=L\n", "Zeile 1:"},
        {"dst too long", u"[A]\ndst=123456789012345678901234567890123456\nlabel=L\n", "Zeile 1:"},
        {"not in code page", u"[A]\ndst=B\nlabel=Ω\n", "Zeile 1:"},
        {"map not in code page", u"[A]\ndst=B\nlabel=L\nmap:\nA=Ω\n", "Zeile 1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            MappingText::parse(QString::fromUtf16(c.text), cp1252);
            ADD_FAILURE() << "no error";
        } catch (const MappingTextError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QLatin1String(c.line))) << e.what();
        }
    }
}

// 35 characters for source and destination and 100 for the label are the largest sizes accepted;
// the 36-character cases above are rejected.
TEST(MappingText, LongestNamesAndLabelAreAccepted) {
    const QString text =
        QStringLiteral("[%1]\ndst=%1\nlabel=%2\n").arg(QString(35, u'S'), QString(100, u'L'));
    const MemTable table = MappingText::parse(text, cp1252);
    ASSERT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.rows()[0][5].toString().size(), 100);
}

TEST(MappingText, FormatThenParseGivesTheSameFile) {
    const MemTable table = MappingText::parse(QString::fromUtf16(sample), cp1252);
    const QString text = MappingText::format(table);
    // Comparing saved bytes catches any difference in null versus empty values, which comparing
    // rows might not show.
    EXPECT_EQ(MemTableFile::save(MappingText::parse(text, cp1252), cp1252),
              MemTableFile::save(table, cp1252));
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("[ARTIKEL]\ndst=TEILE\nlabel=Artikel & Größen\nid=-12\nspecial=1\nmap:\n"
                       "NR=TEIL_NR\n  EINRUECK=X\n")));
}
