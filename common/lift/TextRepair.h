// Text that an old engine stored as UNICODE_FSS without checking it: Firebird 1.x took whatever
// bytes a client sent, so a Windows client left its code page's bytes there, while Firebird 3
// refuses anything that is no UTF-8. A value that is valid UTF-8 is never touched; a value that
// is not is read as a whole in the given single-byte code page (WINDOWS-1252 unless told
// otherwise) and written as UTF-8. Every byte of such a code page has a character, so nothing
// is lost, and each object converted is named in a line of its own. Likewise a column declared
// ASCII that holds bytes beyond it (which the old engines took, and Firebird 3 refuses) is
// declared in the code page's character set instead, its bytes unchanged.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CodePage;

namespace lift {

// Checks UTF-8 given in pieces (a blob's segments), a character split between them included.
class Utf8Check {
public:
    void feed(std::string_view bytes);
    // True when everything fed, taken together, is valid UTF-8.
    bool valid() const { return m_valid && m_pending == 0; }

private:
    bool m_valid = true;
    int m_pending = 0;      // continuation bytes still expected
    unsigned m_lead = 0;    // the lead byte of the character being checked
    bool m_second = false;  // the next byte is the first continuation byte
};

class TextRepair {
public:
    static constexpr const char* kDefaultCodePage = "WINDOWS-1252";

    // Throws std::runtime_error with a German message for a code page iconv does not know or
    // one without a single-byte Firebird character set (see firebirdCharset).
    explicit TextRepair(const QString& codePage = QString::fromLatin1(kDefaultCodePage));

    const QString& codePage() const;

    static bool isUtf8(std::string_view bytes);
    static bool isAscii(std::string_view bytes);

    // The Firebird character set of the code page (WIN1252 = 53 and so on), 0 when it has none.
    int firebirdCharset() const;

    // The bytes read in the code page, as UTF-8.
    std::string toUtf8(std::string_view bytes) const;

    // Counts one converted value of object; the lines go out at flush or, for metadata, at once.
    void noteValue(const std::string& column);
    void noteObject(const std::string& object);
    void noteDomain(const std::string& domain);
    // One line per column whose values were converted since the last call.
    void flush();

    // Receives each line as it is made (German, one object per line).
    std::function<void(const std::string& line)> report;
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    void add(std::string line);

    std::shared_ptr<const CodePage> m_codePage;
    std::map<std::string, uint64_t> m_values;
    std::vector<std::string> m_lines;
};

}  // namespace lift
