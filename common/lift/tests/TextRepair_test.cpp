// UNICODE_FSS text of old files: what counts as UTF-8 (a character split between a blob's
// segments included), and how text that is not comes out of the legacy code page.
#include "TextRepair.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// One byte string and whether it must count as well-formed UTF-8. The rejected cases cover
// overlong forms, surrogates, code points past U+10FFFF, a stray continuation byte, a bad lead
// byte and a sequence cut off at the end.
struct Utf8Case {
    const char* what;
    std::string bytes;
    bool valid;
};

TEST(TextRepair, TellsUtf8FromOtherBytesWhereverTheSegmentsAreCut) {
    const std::vector<Utf8Case> cases = {
        {"empty", "", true},
        {"ASCII", "Kunde 42", true},
        {"umlauts",
         "M\xC3\xBCller Stra\xC3\x9F"
         "e",
         true},
        {"euro sign", "\xE2\x82\xAC 5", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"Windows-1252 umlaut", "M\xFCller", false},
        {"Windows-1252 euro", "\x80 5", false},
        {"lone continuation", "a\x80z", false},
        {"cut off at the end", "ab\xC3", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"invalid lead byte", "\xF8\x88\x80\x80\x80", false},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is checked twice: once by the whole-string check, and once by the incremental
        // Utf8Check fed in two pieces at every split from 0 to size. A multi-byte character split
        // between two feeds must get the same verdict. Cut 0 and cut size each make one of the
        // feeds empty.
        EXPECT_EQ(lift::TextRepair::isUtf8(c.bytes), c.valid);
        // The same bytes given in two pieces, cut at every place.
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            lift::Utf8Check check;
            check.feed(std::string_view(c.bytes).substr(0, cut));
            check.feed(std::string_view(c.bytes).substr(cut));
            EXPECT_EQ(check.valid(), c.valid) << "cut at " << cut;
        }
    }
}

TEST(TextRepair, ReadsOtherBytesInTheCodePageAndNamesWhatItConverted) {
    lift::TextRepair repair;
    // WINDOWS-1252 is the code page of a TextRepair built without an argument.
    EXPECT_EQ(repair.codePage().toStdString(), "WINDOWS-1252");
    EXPECT_EQ(repair.toUtf8("M\xFCller \x80 \x84gut\x93"),
              "M\xC3\xBCller \xE2\x82\xAC \xE2\x80\x9Egut\xE2\x80\x9C");
    // Bytes Windows-1252 leaves undefined keep their code point: nothing is lost.
    EXPECT_EQ(repair.toUtf8("\x81\x9D"), "\xC2\x81\xC2\x9D");

    // report receives one line per noted column or object when flush runs. Repeated noteValue
    // calls for the same column merge into a single counted line, so KUNDEN.NAME reports 2 values.
    // In this test the object's line comes before the column lines, and the singular or plural
    // wording follows the count.
    std::vector<std::string> reported;
    repair.report = [&](const std::string& line) { reported.push_back(line); };
    repair.noteValue("KUNDEN.NAME");
    repair.noteValue("KUNDEN.NAME");
    repair.noteValue("KUNDEN.ORT");
    repair.noteObject("RDB$DESCRIPTION (RDB$RELATION_NAME KUNDEN)");
    repair.flush();
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0],
              "RDB$DESCRIPTION (RDB$RELATION_NAME KUNDEN): der Text war kein gültiges UTF-8 und wurde als "
              "WINDOWS-1252 gelesen");
    EXPECT_EQ(reported[1],
              "Spalte KUNDEN.NAME: 2 Werte waren kein gültiges UTF-8 und wurden als WINDOWS-1252 gelesen");
    EXPECT_EQ(reported[2],
              "Spalte KUNDEN.ORT: 1 Wert war kein gültiges UTF-8 und wurde als WINDOWS-1252 gelesen");
    // lines() keeps every line reported so far. The second flush adds nothing, so each note is
    // reported only once.
    EXPECT_EQ(repair.lines(), reported);
    repair.flush();
    EXPECT_EQ(reported.size(), 3u);

    lift::TextRepair latin1(QStringLiteral("ISO-8859-1"));
    EXPECT_EQ(latin1.toUtf8("\x80"), "\xC2\x80");
    // firebirdCharset gives the character set number for the chosen code page, as asserted here:
    // 21 for ISO-8859-1 and 53 for WINDOWS-1252.
    EXPECT_EQ(latin1.firebirdCharset(), 21);
    EXPECT_EQ(repair.firebirdCharset(), 53);
    // The constructor throws runtime_error for an unknown name, and also for UTF-8 and SHIFT_JIS,
    // although the system knows those names. So only code pages the class accepts can be chosen as
    // the reading for bytes that are not UTF-8.
    for (const char* refused : {"NO-SUCH-PAGE", "UTF-8", "SHIFT_JIS"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(lift::TextRepair(QString::fromLatin1(refused)), std::runtime_error);
    }
}

}  // namespace
