/*
 * Tests decoding by byte-order mark with a code-page fallback, the fallback following Settings,
 * line splitting, and reading real files through ReadTextLines and ReadTextFile, including the
 * error message for a missing path. The fixture writes files into a temporary folder and resets
 * Settings around each test. The plain TEST cases need no file and either pass a codec or set
 * Settings themselves.
 */
#include "TextFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>
#include <string>

#include "Settings.h"

namespace {

// "Grüße" in each encoding.
const QString kGreeting = QStringLiteral("Gr\u00FC\u00DFe");
const QByteArray kUtf8Greeting(
    "Gr\xC3\xBC\xC3\x9F"
    "e");
// The length is passed because the bytes contain zeros, which would otherwise end the literal at
// the first one.
const QByteArray kUtf16LeGreeting("G\0r\0\xFC\0\xDF\0e\0", 10);
const QByteArray kUtf16BeGreeting("\0G\0r\0\xFC\0\xDF\0e", 10);
const QByteArray kCp1252Greeting(
    "Gr\xFC\xDF"
    "e");

QStringList lines(std::initializer_list<const char*> items) {
    QStringList result;
    for (const char* item : items) result.append(QString::fromUtf8(item));
    return result;
}

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder that could not be made fails the test before any file is written.
        ASSERT_TRUE(m_dir.isValid());
        Settings::setCurrent(Settings());
    }
    void TearDown() override { Settings::setCurrent(Settings()); }

    QString write(const char* name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        // EXPECT and not ASSERT, since gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes when it goes out of scope, so the bytes are on disk by the time the
        // path is used.
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

}  // namespace

TEST(TextFile, DecodeByByteOrderMark) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString want;
    } cases[] = {
        {"UTF-8 BOM", QByteArray("\xEF\xBB\xBF") + kUtf8Greeting, kGreeting},
        {"UTF-16 LE BOM", QByteArray("\xFF\xFE") + kUtf16LeGreeting, kGreeting},
        {"UTF-16 BE BOM", QByteArray("\xFE\xFF") + kUtf16BeGreeting, kGreeting},
        {"UTF-8 BOM only", QByteArray("\xEF\xBB\xBF"), QString()},
        {"UTF-16 LE BOM only", QByteArray("\xFF\xFE"), QString()},
        {"no BOM: code page", kCp1252Greeting, kGreeting},
        // Without a mark even UTF-8 is read in the code page.
        {"UTF-8 without BOM", kUtf8Greeting, QStringLiteral("Gr\u00C3\u00BC\u00C3\u0178e")},
        {"euro sign in the code page", QByteArray("\x80 5"), QStringLiteral("\u20AC 5")},
        {"empty", QByteArray(), QString()},
    };
    const AnsiCodec cp1252(QStringLiteral("WINDOWS-1252"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeText(c.bytes, cp1252), c.want);
    }
}

TEST(TextFile, FallbackFollowsTheCodePageSetting) {
    Settings latin9;
    latin9.ansiCodePage = QStringLiteral("ISO-8859-15");
    Settings::setCurrent(latin9);
    // 0xA4 is the euro sign in ISO-8859-15 and the currency sign in Windows-1252.
    EXPECT_EQ(DecodeText(QByteArray("\xA4")), QStringLiteral("\u20AC"));
    Settings::setCurrent(Settings());
    EXPECT_EQ(DecodeText(QByteArray("\xA4")), QStringLiteral("\u00A4"));
}

TEST(TextFile, OddUtf16ByteDoesNotCrash) {
    const QString text =
        DecodeText(QByteArray("\xFF\xFE"
                              "A\0B",
                              5));
    // Only the first character is checked; the call just has to return, whatever the lone trailing
    // byte turns into.
    EXPECT_TRUE(text.startsWith(QStringLiteral("A")));
}

TEST(TextFile, SplitLines) {
    const struct {
        const char* name;
        const char* text;
        QStringList want;
    } cases[] = {
        {"empty text has no lines", "", {}},
        {"one line without break", "a", lines({"a"})},
        {"final LF adds no line", "a\n", lines({"a"})},
        {"final CR LF adds no line", "a\r\n", lines({"a"})},
        {"final CR adds no line", "a\r", lines({"a"})},
        {"CR LF", "a\r\nb", lines({"a", "b"})},
        {"lone CR", "a\rb\rc", lines({"a", "b", "c"})},
        {"lone LF", "a\nb", lines({"a", "b"})},
        {"LF then CR are two breaks", "a\n\rb", lines({"a", "", "b"})},
        {"empty lines are kept", "a\n\nb\r\n\r\nc", lines({"a", "", "b", "", "c"})},
        {"a single break is one empty line", "\n", lines({""})},
        {"two final breaks leave one empty line", "a\r\n\r\n", lines({"a", ""})},
        {"blanks are kept", "  GEN_A \t\r\n\tGEN_B  ", lines({"  GEN_A \t", "\tGEN_B  "})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitLines(QString::fromUtf8(c.text)), c.want);
    }
}

TEST_F(TextFileTest, ReadsEachEncodingAndLineEnd) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf8.txt", QByteArray("\xEF\xBB\xBF") + kUtf8Greeting + "\r\nGEN_B\r\n"},
        {"utf16le.txt",
         QByteArray("\xFF\xFE") + kUtf16LeGreeting + QByteArray("\r\0\n\0G\0E\0N\0_\0B\0\n\0", 16)},
        {"utf16be.txt",
         QByteArray("\xFE\xFF") + kUtf16BeGreeting + QByteArray("\0\r\0G\0E\0N\0_\0B\0\r", 14)},
        {"ansi.txt", kCp1252Greeting + "\nGEN_B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.bytes);
        // Each encoding comes with its own line ends, with or without a final break, and all four
        // must give the same two lines.
        EXPECT_EQ(ReadTextLines(path), (QStringList{kGreeting, QStringLiteral("GEN_B")}));
    }
}

TEST_F(TextFileTest, ReadTextFileKeepsTheText) {
    const QString path = write("script.sql", QByteArray("select 1;\r\n\r\nselect '\xE4';\r\n"));
    // ReadTextFile keeps the CR LF breaks and the empty line exactly as written; only the byte
    // 0xE4 changes, decoded in the default code page.
    EXPECT_EQ(ReadTextFile(path), QStringLiteral("select 1;\r\n\r\nselect '\u00E4';\r\n"));
}

TEST_F(TextFileTest, ExplicitFallbackCodec) {
    const QString path = write("latin1.sql", QByteArray("\x80"));
    // An explicit codec overrides Settings: ISO-8859-1 gives U+0080 for the byte, the default code
    // page gives the euro sign.
    EXPECT_EQ(ReadTextFile(path, AnsiCodec(QStringLiteral("ISO-8859-1"))), QStringLiteral("\u0080"));
    EXPECT_EQ(ReadTextFile(path), QStringLiteral("\u20AC"));
}

TEST_F(TextFileTest, EmptyFileHasNoLines) {
    // An empty file gives no lines at all, not one empty line.
    EXPECT_TRUE(ReadTextLines(write("empty.txt", QByteArray())).isEmpty());
}

TEST_F(TextFileTest, MissingFileNamesTheFullPath) {
    const QString path = m_dir.filePath(QStringLiteral("fehlt/ov_generators.txt"));
    try {
        // The folder does not exist, so opening fails and the message carries the whole path as it
        // was given.
        ReadTextLines(path);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Datei %1 konnte nicht ge\u00F6ffnet werden").arg(path));
    }
    EXPECT_THROW(ReadTextFile(path), std::runtime_error);
}

// Reading a directory must throw instead of returning empty text.
TEST_F(TextFileTest, DirectoryIsNoFile) { EXPECT_THROW(ReadTextLines(m_dir.path()), std::runtime_error); }
