/*
 * Tests which forms ParseInteger accepts and refuses, and how IniFile reads text. It covers string
 * and integer lookup, section header syntax, a missing file, and a file without a mark read in the
 * ANSI code page. Names match without regard to case, while sections and keys are listed in the
 * order and spelling they first appear in.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

#include <QFile>

#include "TestDb.h"

namespace {

TEST(ParseInteger, Forms) {
    const struct {
        const char* text;
        std::optional<qint32> want;
    } cases[] = {
        {"294", 294},
        {"0", 0},
        {"-12", -12},
        {"+7", 7},
        {"  293", 293},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$126", 294},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", qint32(-2147483647 - 1)},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"293 ", std::nullopt},
        {"29 3", std::nullopt},
        {"1e3", std::nullopt},
        {"12a", std::nullopt},
        {"x12", std::nullopt},
        {"abc", std::nullopt},
        {"0x-1", std::nullopt},
        {"٣", std::nullopt},  // a digit of another script
    };
    // Leading blanks and a sign are accepted, trailing blanks are not. "$" and "0x" both mark hex;
    // "$FFFFFFFF" wraps into qint32 as -1, while a ninth hex digit is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseInteger(QString::fromUtf8(c.text)), c.want);
    }
}

TEST(IniFile, LineSyntax) {
    // Blanks around names and values are trimmed, and lines starting with ';' after blanks are
    // comments but '#' lines are not. The value is everything after the first '=', and a line
    // without '=' is a key with an empty value.
    const IniFile ini =
        IniFile::fromText(QStringLiteral("VERSION=1\n"  // before the first section: ignored
                                         "  [ common ]  \n"
                                         "; VERSION=5\n"
                                         "   ;MIN_VERSION=6\n"
                                         "\t VERSION = 294 \t\n"
                                         "\n"
                                         "min_version=0x124\n"
                                         "NAME = a = b\n"
                                         "EMPTY=\n"
                                         "NOEQUALS\n"
                                         "VERSION=300\n"  // the first of two equal keys counts
                                         "[SCRIPT]\r\n"
                                         "292=upd 292.sql\r\n"
                                         "[Common]\r"  // the same section again
                                         "EXTRA= x \r"
                                         "#COMMENT=1\n"));
    const struct {
        const char* section;
        const char* key;
        const char* want;
    } strings[] = {
        {"COMMON", "VERSION", "294"},
        {"common", "version", "294"},
        {"COMMON", "MIN_VERSION", "0x124"},
        {"COMMON", "NAME", "a = b"},
        {"COMMON", "EMPTY", ""},
        {"COMMON", "NOEQUALS", ""},
        {"COMMON", "EXTRA", "x"},
        {"COMMON", "#COMMENT", "1"},
        {"SCRIPT", "292", "upd 292.sql"},
        {"SCRIPT", "293", "<none>"},
        {"COMMON", "; VERSION", "<none>"},
        {"COMMON", ";MIN_VERSION", "<none>"},
        {"OTHER", "VERSION", "<none>"},
    };
    for (const auto& c : strings) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), QString::fromUtf8(c.want));
    }
    // The repeated [Common] merges into the first section and keeps that section's first spelling.
    EXPECT_EQ(ini.sections(), QStringList({"common", "SCRIPT"}));
    // keys keeps every key line in file order, duplicates included.
    EXPECT_EQ(ini.keys("COMMON"), QStringList({"VERSION", "min_version", "NAME", "EMPTY", "NOEQUALS",
                                               "VERSION", "EXTRA", "#COMMENT"}));
    EXPECT_TRUE(ini.hasKey("script", "292"));
    // Keys match as text, not as numbers: 0292 is not 292.
    EXPECT_FALSE(ini.hasKey("script", "0292"));
}

TEST(IniFile, Integers) {
    const IniFile ini = IniFile::fromText(
        QStringLiteral("[COMMON]\nVERSION=294\nMIN_VERSION=$124\nHEX=0x10\nBAD=29x\nEMPTY=\nNEG=-3\n"));
    const struct {
        const char* key;
        qint32 def;
        qint32 want;
    } cases[] = {
        {"VERSION", 0, 294}, {"MIN_VERSION", 0, 292}, {"HEX", 0, 16}, {"BAD", 0, 0},     {"BAD", 7, 7},
        {"EMPTY", 0, 0},     {"EMPTY", 9, 9},         {"NEG", 0, -3}, {"MISSING", 5, 5},
    };
    // $124 reads as 292; a value ParseInteger refuses, or an empty value, gives the default passed
    // in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("COMMON", c.key, c.def), c.want);
    }
}

TEST(IniFile, SectionHeaderNeedsBothBrackets) {
    // "[B" and "B]" are not headers and become keys of A, while "[]" opens a section with an empty
    // name.
    const IniFile ini = IniFile::fromText(QStringLiteral("[A]\n[B\nX=1\nB]\n[]\nY=2\n"));
    EXPECT_EQ(ini.sections(), QStringList({"A", ""}));
    EXPECT_EQ(ini.keys("A"), QStringList({"[B", "X", "B]"}));
    EXPECT_EQ(ini.ReadString("", "Y", ""), "2");
}

TEST(IniFile, MissingFileIsEmpty) {
    testdb::Folder dir;
    // A missing file gives an empty IniFile instead of an exception.
    const IniFile missing = IniFile::fromFile(dir.path("dbUpd.Ini"));
    EXPECT_TRUE(missing.sections().isEmpty());
    EXPECT_EQ(missing.ReadInteger("COMMON", "VERSION", 0), 0);
    // a folder of that name reads as a missing file
    const IniFile folder = IniFile::fromFile(dir.path());
    EXPECT_TRUE(folder.sections().isEmpty());
}

TEST(IniFile, FileInAnsiCodePage) {
    testdb::Folder dir;
    QFile f(dir.path("dbUpd.Ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[SCRIPT]\r\n292=\xC4nderung.sql\r\n");  // Windows-1252
    f.close();
    // The file has no mark, so its bytes are decoded in the default ANSI code page.
    EXPECT_EQ(IniFile::fromFile(dir.path("dbUpd.Ini")).ReadString("SCRIPT", "292", ""),
              QStringLiteral("Änderung.sql"));
}

}  // namespace
