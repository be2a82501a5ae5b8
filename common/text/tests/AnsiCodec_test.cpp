/*
 * Tests AnsiCodec both ways. It covers Windows-1252 texts, '?' for characters the code page lacks,
 * the replacement character for undefined bytes, the code page taken from Settings when none is
 * named, errors for an unknown name, and long texts. The fixture resets Settings before and after
 * each test, so a changed code page cannot carry over into the next one.
 */
#include "AnsiCodec.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Settings.h"

namespace {

class AnsiCodecTest : public testing::Test {
protected:
    void SetUp() override { Settings::setCurrent(Settings{}); }
    void TearDown() override { Settings::setCurrent(Settings{}); }
};

}  // namespace

TEST_F(AnsiCodecTest, Windows1252SingleBytes) {
    const struct {
        const char* utf8;
        QByteArray want;
    } cases[] = {
        {"", QByteArray()},
        {"Datensätze", QByteArray("Datens\xE4tze")},
        {"ÄÖÜäöüß", QByteArray("\xC4\xD6\xDC\xE4\xF6\xFC\xDF")},
        {"5 €", QByteArray("5 \x80")},
        {"„Zitat“ – Ende…", QByteArray("\x84Zitat\x93 \x96 Ende\x85")},
    };
    const AnsiCodec codec(QStringLiteral("WINDOWS-1252"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const QString text = QString::fromUtf8(c.utf8);
        const QByteArray bytes = codec.encode(text);
        EXPECT_EQ(bytes, c.want);
        // Each case must also decode back to the same text, so nothing is lost for these
        // characters.
        EXPECT_EQ(codec.decode(bytes), text);
    }
}

TEST_F(AnsiCodecTest, QuestionMarkForMissingCharacters) {
    const struct {
        const char* name;
        QString text;
        QByteArray want;
    } cases[] = {
        {"polish letters", QString::fromUtf8("Łódź"),
         QByteArray("?\xF3"
                    "d?")},
        {"cyrillic", QString::fromUtf8("Жук"), QByteArray("???")},
        // One character outside the BMP is one '?', not one per UTF-16 code unit.
        {"emoji", QString::fromUtf8("a😀b"), QByteArray("a?b")},
        {"lone surrogate", QString(QChar(0xD800)) + u'x', QByteArray("?x")},
    };
    const AnsiCodec codec(QStringLiteral("WINDOWS-1252"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = codec.encode(c.text);
        EXPECT_EQ(bytes, c.want);
        // Missing characters must show as '?' and never as byte 0x1A.
        EXPECT_FALSE(bytes.contains('\x1A'));
    }
}

TEST_F(AnsiCodecTest, UndefinedBytesDecodeAsReplacementCharacter) {
    const AnsiCodec codec(QStringLiteral("WINDOWS-1252"));
    // 0x81 and 0x8D have no character in Windows-1252.
    EXPECT_EQ(codec.decode(QByteArray("a\x81z\x8D")), QStringLiteral("a\uFFFDz\uFFFD"));
}

TEST_F(AnsiCodecTest, EmptyCodePageFollowsSettings) {
    // With default Settings, an unnamed codec encodes the euro sign just as the Windows-1252 cases
    // above do.
    EXPECT_EQ(AnsiCodec().encode(QString::fromUtf8("€")), QByteArray("\x80"));

    Settings latin9;
    latin9.ansiCodePage = QStringLiteral("ISO-8859-15");
    Settings::setCurrent(latin9);
    // A codec made without a name reports the code page of the current Settings.
    const AnsiCodec codec;
    EXPECT_EQ(codec.codePage(), QByteArray("ISO-8859-15"));
    EXPECT_EQ(codec.encode(QString::fromUtf8("€")), QByteArray("\xA4"));
    EXPECT_EQ(codec.decode(QByteArray("\xA4")), QString::fromUtf8("€"));
}

TEST_F(AnsiCodecTest, UnknownCodePageThrows) {
    // Construction with an unknown name succeeds; only encode and decode throw.
    const AnsiCodec codec(QStringLiteral("NO-SUCH-CODEPAGE"));
    EXPECT_THROW(codec.encode(QStringLiteral("x")), std::runtime_error);
    EXPECT_THROW(codec.decode(QByteArray("x")), std::runtime_error);
}

TEST_F(AnsiCodecTest, LongTextsRoundTrip) {
    // Longer than any fixed first guess of the output size for a multi-byte target.
    const QString text = QString::fromUtf8("äöü€").repeated(5000);
    const AnsiCodec utf8(QStringLiteral("UTF-8"));
    // UTF-8 needs several bytes for each of these characters, and the result must equal Qt's own
    // UTF-8 conversion.
    EXPECT_EQ(utf8.encode(text), text.toUtf8());
    const AnsiCodec cp1252(QStringLiteral("WINDOWS-1252"));
    EXPECT_EQ(cp1252.decode(cp1252.encode(text)), text);
}
