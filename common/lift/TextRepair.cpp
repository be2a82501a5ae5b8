/*
 * Checks text for valid UTF-8, piece by piece, and rewrites text that fails the check from a
 * single-byte code page. It also collects German report lines. Utf8Check is a small state machine
 * fed segment by segment. TextRepair ties a code page to its Firebird character set id, converts
 * bytes, counts converted values per column until flush, and reports converted objects and domains
 * at once. Every line is passed to report, if that is set, and is also kept in lines().
 */
#include "TextRepair.h"

#include <stdexcept>

#include "CodePage.h"

namespace lift {

void Utf8Check::feed(std::string_view bytes) {
    for (const char ch : bytes) {
        // Once invalid, the check stays invalid and ignores the rest of the input.
        if (!m_valid) return;
        const auto b = static_cast<unsigned char>(ch);
        if (m_pending > 0) {
            // A continuation byte must normally fall between 0x80 and 0xBF. The second byte after
            // certain lead bytes gets a narrower range.
            unsigned low = 0x80, high = 0xBF;
            // Overlong forms, surrogates and code points beyond U+10FFFF are no UTF-8.
            if (m_second) {
                // E0 needs A0 or above, ED at most 9F, F0 at least 90, and F4 at most 8F.
                if (m_lead == 0xE0) low = 0xA0;
                if (m_lead == 0xED) high = 0x9F;
                if (m_lead == 0xF0) low = 0x90;
                if (m_lead == 0xF4) high = 0x8F;
            }
            if (b < low || b > high) {
                m_valid = false;
                return;
            }
            // m_pending carries over between feed calls, so a character split across two segments
            // is still checked. For example, C3 followed by A4 is valid, while C3 alone is not.
            m_second = false;
            --m_pending;
            continue;
        }
        if (b < 0x80) continue;
        m_lead = b;
        m_second = true;
        // C0, C1 and F5 to FF, and a stray continuation byte, are never valid as lead bytes.
        if (b >= 0xC2 && b <= 0xDF)
            m_pending = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            m_pending = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            m_pending = 3;
        else
            m_valid = false;
    }
}

// The code page is accepted only if firebirdCharset finds an id for its name. Any other page stops
// construction.
TextRepair::TextRepair(const QString& codePage) : m_codePage(CodePage::forName(codePage)) {
    // Only code pages of one byte per character with a Firebird character set: every byte
    // then reads as one character, and a domain can be declared in it.
    if (!firebirdCharset())
        throw std::runtime_error("Die Codepage " + codePage.toStdString() +
                                 " eignet sich nicht für alte Texte (möglich sind ISO-8859-1, ISO-8859-2 und "
                                 "WINDOWS-1250 bis WINDOWS-1254 und WINDOWS-1257)");
}

const QString& TextRepair::codePage() const { return m_codePage->name(); }

bool TextRepair::isUtf8(std::string_view bytes) {
    Utf8Check check;
    check.feed(bytes);
    return check.valid();
}

bool TextRepair::isAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

int TextRepair::firebirdCharset() const {
    // The name is normalized before matching. For example, "windows-1252" becomes "WINDOWS1252"
    // and matches 53, and "latin_1" becomes "LATIN1".
    QString name = codePage().toUpper();
    name.remove(u'-').remove(u'_');
    static const struct {
        const char* name;
        int id;
    } kKnown[] = {{"ISO88591", 21}, {"LATIN1", 21},      {"ISO88592", 22}, {"WINDOWS1250", 51},
                  {"CP1250", 51},   {"WINDOWS1251", 52}, {"CP1251", 52},   {"WINDOWS1252", 53},
                  {"CP1252", 53},   {"WINDOWS1253", 54}, {"CP1253", 54},   {"WINDOWS1254", 55},
                  {"CP1254", 55},   {"WINDOWS1257", 60}, {"CP1257", 60}};
    for (const auto& k : kKnown)
        if (name == QLatin1String(k.name)) return k.id;
    // A name that is not in the table gives 0.
    return 0;
}

std::string TextRepair::toUtf8(std::string_view bytes) const {
    // This decodes through the code page into a QString and re-encodes as UTF-8. Each byte of a
    // single-byte page becomes one character.
    return m_codePage->decode(bytes.data(), qsizetype(bytes.size())).toUtf8().toStdString();
}

// Converted values are only counted here. Their lines are written by flush, one per column.
void TextRepair::noteValue(const std::string& column) { ++m_values[column]; }

void TextRepair::noteObject(const std::string& object) {
    add(object + ": der Text war kein gültiges UTF-8 und wurde als " + codePage().toStdString() + " gelesen");
}

void TextRepair::noteDomain(const std::string& domain) {
    add("Domäne " + domain +
        ": als ASCII erklärt, enthält aber andere Zeichen; sie wird mit dem Zeichensatz "
        "der Codepage " +
        codePage().toStdString() + " erklärt, die Bytes bleiben unverändert");
}

void TextRepair::flush() {
    // The map is ordered, so lines come out sorted by column name. A count of 1 reads "1 Wert war
    // … wurde", and 3 reads "3 Werte waren … wurden".
    for (const auto& [column, count] : m_values)
        add("Spalte " + column + ": " + std::to_string(count) + (count == 1 ? " Wert war" : " Werte waren") +
            " kein gültiges UTF-8 und wurde" + (count == 1 ? "" : "n") + " als " + codePage().toStdString() +
            " gelesen");
    m_values.clear();
}

void TextRepair::add(std::string line) {
    // Each line goes to the callback first and is then kept, so lines() holds everything ever
    // reported.
    if (report) report(line);
    m_lines.push_back(std::move(line));
}

}  // namespace lift
