/*
 * Table-driven tests fix the edge behaviour of RepeatChar, PadLeft and GetToken. A count at or
 * below zero gives an empty string, padding never shortens a text, and a field index outside the
 * separated fields gives an empty string. SCOPED_TRACE labels each case so that a failing row can
 * be identified.
 */
#include "qbStrings.h"

#include <gtest/gtest.h>

TEST(RepeatChar, Counts) {
    const struct {
        int count;
        char ch;
        const char* want;
    } cases[] = {
        {0, '-', ""},
        {-3, '-', ""},
        {1, 'x', "x"},
        {5, '=', "====="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // fromLatin1 maps each char to the same code point, so the ASCII cases need no encoding.
        EXPECT_EQ(RepeatChar(c.count, QChar::fromLatin1(c.ch)), QString::fromLatin1(c.want));
    }
}

TEST(RepeatChar, KeepsCharactersBeyondLatin1) {
    // A character above 0xFF must come through RepeatChar whole, not narrowed to Latin-1.
    EXPECT_EQ(RepeatChar(3, QChar(0x20AC)), QString::fromUtf8("€€€"));
}

TEST(PadLeft, Lengths) {
    const QString ninety(90, u'x');
    const struct {
        const char* name;
        QString text;
        int length;
        QString want;
    } cases[] = {
        {"empty to log rule", QString(), 80, QString(80, u'-')},
        {"shorter", QStringLiteral("42"), 5, QStringLiteral("---42")},
        {"exact length", QStringLiteral("abcde"), 5, QStringLiteral("abcde")},
        {"longer is never cut", ninety, 80, ninety},
        {"zero length", QStringLiteral("ab"), 0, QStringLiteral("ab")},
        {"negative length", QStringLiteral("ab"), -4, QStringLiteral("ab")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For example, "42" padded to 5 gets three dashes in front, giving "---42". A text already
        // at or over the length comes back unchanged.
        EXPECT_EQ(PadLeft(c.text, c.length, u'-'), c.want);
    }
}

TEST(PadLeft, UsesGivenCharacter) { EXPECT_EQ(PadLeft(QStringLiteral("7"), 3, u'0'), QStringLiteral("007")); }

TEST(GetToken, Fields) {
    const struct {
        const char* text;
        char separator;
        int index;
        const char* want;
    } cases[] = {
        {"SRC=DST", '=', 0, "SRC"}, {"SRC=DST", '=', 1, "DST"},
        {"SRC=DST", '=', 2, ""},    {"ABC", '=', 0, "ABC"},
        {"ABC", '=', 1, ""},        {"A==B", '=', 0, "A"},
        {"A==B", '=', 1, ""},       {"A==B", '=', 2, "B"},
        {"A==B", '=', 3, ""},       {"A=B=", '=', 1, "B"},
        {"A=B=", '=', 2, ""},       {"A=B=", '=', 3, ""},
        {"=A", '=', 0, ""},         {"=A", '=', 1, "A"},
        {"", '=', 0, ""},           {"", '=', 1, ""},
        {"SRC=DST", '=', -1, ""},   {"ABC", '=', -1, ""},
        {"T1;T2;T3", ';', 2, "T3"}, {"T1;T2;T3", '=', 0, "T1;T2;T3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" #" << c.index);
        // "A==B" has three fields: A, an empty one and B. Index 3 lies past the end, so it gives
        // an empty string, as a negative index does.
        EXPECT_EQ(GetToken(QString::fromLatin1(c.text), QChar::fromLatin1(c.separator), c.index),
                  QString::fromLatin1(c.want));
    }
}

TEST(GetToken, NonAsciiFields) {
    // Fields holding characters outside ASCII must split at the separator without being cut or
    // re-encoded.
    const QString text = QString::fromUtf8("Größe=Straße");
    EXPECT_EQ(GetToken(text, u'=', 0), QString::fromUtf8("Größe"));
    EXPECT_EQ(GetToken(text, u'=', 1), QString::fromUtf8("Straße"));
}
