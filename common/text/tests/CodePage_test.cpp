/*
 * Tests the CodePage table. It checks bytes 0x80 to 0x9F of Windows-1252 one by one, texts both
 * ways, a round trip of all 256 byte values, the error for characters the table cannot hold, and
 * the choice of table through Settings. windows1252 builds one table on first use and shares it
 * across the tests.
 */
#include "CodePage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Settings.h"

namespace {

const CodePage& windows1252() {
    static const CodePage table(QStringLiteral("WINDOWS-1252"));
    return table;
}

// Every byte of the range the old program's ANSI strings use beyond Latin-1, as Windows
// converts it; the five undefined bytes keep their code point.
TEST(CodePage, Windows1252UpperControlRange) {
    const char16_t want[32] = {
        u'€', 0x81, u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰', u'Š', u'‹', u'Œ', 0x8D, u'Ž', 0x8F,
        0x90, u'‘', u'’', u'“', u'”', u'•', u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', 0x9D, u'ž', u'Ÿ',
    };
    for (int b = 0x80; b <= 0x9F; ++b) {
        SCOPED_TRACE(b);
        const QString text = windows1252().decode(QByteArray(1, char(b)));
        // Each byte must give exactly one UTF-16 unit, so that want can be compared with text[0].
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text[0].unicode(), want[b - 0x80]);
        // Encoding back must give the same single byte, undefined bytes included.
        EXPECT_EQ(windows1252().encode(text), QByteArray(1, char(b)));
    }
}

TEST(CodePage, TextsBothWays) {
    const struct {
        const char* utf8;
        QByteArray bytes;
    } cases[] = {
        {"", QByteArray()},
        {"Müller „Autoteile“ – 5 € Rabatt", QByteArray("M\xFCller \x84"
                                                       "Autoteile\x93 \x96 5 \x80 Rabatt")},
        {"Zubehör™ … ‰ • Œuvre", QByteArray("Zubeh\xF6r\x99 \x85 \x89 \x95 \x8C"
                                            "uvre")},
        {"ÄÖÜäöüß ÿ", QByteArray("\xC4\xD6\xDC\xE4\xF6\xFC\xDF \xFF")},
        {"Tab\tund\r\nZeile", QByteArray("Tab\tund\r\nZeile")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const QString text = QString::fromUtf8(c.utf8);
        EXPECT_EQ(windows1252().decode(c.bytes), text);
        // -1 means every character of the text can be encoded.
        EXPECT_EQ(windows1252().firstUnencodable(text), -1);
        EXPECT_EQ(windows1252().encode(text), c.bytes);
    }
}

// Whatever the old database holds comes back unchanged: nothing is lost on the way.
TEST(CodePage, EveryByteStringComesBackUnchanged) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    EXPECT_EQ(windows1252().encode(windows1252().decode(all)), all);
    // 256 bytes give 256 characters: each byte becomes exactly one UTF-16 unit.
    EXPECT_EQ(windows1252().decode(all).size(), 256);
}

TEST(CodePage, RefusesWhatItCannotHold) {
    const struct {
        const char* utf8;
        qsizetype index;
        const char* named;
    } cases[] = {
        {"Łódź", 0, "„Ł“ (U+0141)"},
        {"Straße Жук", 7, "„Ж“ (U+0416)"},
        {"ok \xC2\x80", 3, "(U+0080)"},  // a code point of a byte that Windows-1252 defines otherwise
        {"Smiley 😀", 7, "„😀“ (U+1F600)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const QString text = QString::fromUtf8(c.utf8);
        // The index counts UTF-16 units; for the smiley, 7 is where its surrogate pair starts,
        // after the seven characters of "Smiley ".
        EXPECT_EQ(windows1252().firstUnencodable(text), c.index);
        try {
            windows1252().encode(text);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const QString message = QString::fromUtf8(e.what());
            // The message must name the character with its code point, and the table's name; for
            // U+0080 only the code point is checked.
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.named))) << e.what();
            EXPECT_TRUE(message.contains("WINDOWS-1252")) << e.what();
        }
    }
}

TEST(CodePage, TheSettingChoosesTheTable) {
    Settings settings;
    settings.ansiCodePage = QStringLiteral("WINDOWS-1250");
    Settings::setCurrent(settings);
    // forName without an argument follows the current Settings, and the table obtained keeps
    // working after the setting is reset.
    const auto table = CodePage::forName();
    Settings::setCurrent(Settings());
    EXPECT_EQ(table->name(), "WINDOWS-1250");
    EXPECT_EQ(table->decode(QByteArray("\xA5\xB3\x80")), QString::fromUtf8("Ął€"));
    EXPECT_EQ(table->encode(QString::fromUtf8("Łódź")), QByteArray("\xA3\xF3"
                                                                   "d\x9F"));
    EXPECT_EQ(CodePage::forName()->decode(QByteArray("\xA5")), QString::fromUtf8("¥"));
    // The default and the lower-case name give the same object, so tables are shared per code page
    // whatever the case of the name.
    EXPECT_EQ(CodePage::forName().get(), CodePage::forName(QStringLiteral("windows-1252")).get());
    // Unlike AnsiCodec, a CodePage with an unknown name throws as soon as it is built.
    EXPECT_THROW(CodePage(QStringLiteral("KEINE-CODEPAGE")), std::runtime_error);
}

}  // namespace
