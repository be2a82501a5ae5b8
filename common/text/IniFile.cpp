/*
 * Parses settings text into an ordered list of sections, each holding its entries in file order,
 * and answers lookups by scanning those lists case-insensitively. fromFile reads through
 * ReadTextFile and falls back to an empty object. ReadInteger passes the stored text through
 * ParseInteger, which can also be called on its own.
 */
#include "IniFile.h"

#include <QFileInfo>
#include <limits>
#include <stdexcept>

#include "TextFile.h"

namespace {

// Tabs, line breaks and every other control character count as blanks, not only the space.
bool isBlank(QChar c) { return c.unicode() <= 0x20; }

QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= u'0' && u <= u'9')
        v = u - u'0';
    else if (u >= u'a' && u <= u'f')
        v = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        v = u - u'A' + 10;
    // A letter beyond the base, such as 'a' in base 10, is rejected like any other non-digit.
    return v < base ? v : -1;
}

}  // namespace

std::optional<qint32> ParseInteger(const QString& AText) {
    qsizetype i = 0;
    const qsizetype n = AText.size();
    while (i < n && AText[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (AText[i] == u'-' || AText[i] == u'+')) {
        negative = AText[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && AText[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && AText[i] == u'0' && (AText[i + 1] == u'x' || AText[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A bare sign, "$" or "0x" without digits is not a number.
    if (i == n) return std::nullopt;
    // Decimal: up to 2^31 (for the negative end); hexadecimal: up to 2^32 - 1.
    const quint64 limit = base == 10 ? quint64(std::numeric_limits<qint32>::max()) + 1 : 0xFFFFFFFFull;
    quint64 value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(AText[i], base);
        if (d < 0) return std::nullopt;
        value = value * quint64(base) + quint64(d);
        if (value > limit) return std::nullopt;
    }
    if (base == 10) {
        // The extra 1 in the decimal limit serves only the negative side: "-2147483648" is
        // accepted, "2147483648" is not.
        if (!negative && value > quint64(std::numeric_limits<qint32>::max())) return std::nullopt;
        return negative ? qint32(-qint64(value)) : qint32(value);
    }
    const qint32 bits = qint32(quint32(value));
    // A sign negates the bit pattern modulo 2^32: "-$1" gives -1 and "-$FFFFFFFF" gives 1.
    return negative ? qint32(0u - quint32(bits)) : bits;
}

IniFile IniFile::fromFile(const QString& AFileName) {
    if (!QFileInfo(AFileName).isFile()) return IniFile();
    try {
        return fromText(ReadTextFile(AFileName));
    } catch (const std::runtime_error&) {
        return IniFile();
    }
}

IniFile IniFile::fromText(const QString& AText) {
    IniFile ini;
    Section* current = nullptr;
    for (const QString& raw : SplitLines(AText)) {
        const QString line = trimBlanks(raw);
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            const QString name = trimBlanks(line.mid(1, line.size() - 2));
            current = nullptr;
            // A repeated section keeps the spelling of its first header, and its later lines are
            // added to that section.
            for (Section& s : ini.m_sections)
                if (s.name.compare(name, Qt::CaseInsensitive) == 0) current = &s;
            if (!current) {
                ini.m_sections.append(Section{name, {}});
                current = &ini.m_sections.last();
            }
            continue;
        }
        if (!current) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            current->entries.append(Entry{line, QString()});
        else
            current->entries.append(Entry{trimBlanks(line.left(eq)), trimBlanks(line.mid(eq + 1))});
    }
    return ini;
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    for (const Section& s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

const IniFile::Entry* IniFile::findEntry(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    if (!s) return nullptr;
    // Entries are searched in file order, so the first of two equal keys is the one found.
    for (const Entry& e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

bool IniFile::hasKey(const QString& ASection, const QString& AKey) const {
    return findEntry(ASection, AKey) != nullptr;
}

QString IniFile::ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const {
    const Entry* e = findEntry(ASection, AKey);
    return e ? e->value : ADefault;
}

qint32 IniFile::ReadInteger(const QString& ASection, const QString& AKey, qint32 ADefault) const {
    const Entry* e = findEntry(ASection, AKey);
    if (!e) return ADefault;
    // A value that is present but malformed, such as "12abc", also gives ADefault.
    return ParseInteger(e->value).value_or(ADefault);
}

QStringList IniFile::sections() const {
    QStringList names;
    for (const Section& s : m_sections) names << s.name;
    return names;
}

QStringList IniFile::keys(const QString& ASection) const {
    QStringList names;
    if (const Section* s = findSection(ASection))
        for (const Entry& e : s->entries) names << e.key;
    return names;
}
