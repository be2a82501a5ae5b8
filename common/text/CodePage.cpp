/*
 * Builds a pair of tables once per code page through AnsiCodec, then converts without iconv.
 * decode indexes a 256-entry array, and encode looks each UTF-16 unit up in a sorted vector, with
 * a shortcut for ASCII. forName caches one immutable table per upper-cased name behind a mutex, so
 * threads share it.
 */
#include "CodePage.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "AnsiCodec.h"
#include "Settings.h"

CodePage::CodePage(const QString& codePage) : m_name(codePage) {
    // iconv is asked once per byte here and never again.
    const AnsiCodec codec(codePage);
    std::vector<bool> defined(256, false);
    for (int b = 0; b < 256; ++b) {
        const QString one = codec.decode(QByteArray(1, char(b)));
        // A byte counts as defined only when it decodes to exactly one character other than
        // U+FFFD; otherwise it maps to its own code point, e.g. byte 0x81 to U+0081.
        const bool known = one.size() == 1 && one[0] != QChar(QChar::ReplacementCharacter);
        m_toUnicode[size_t(b)] = known ? one[0].unicode() : char16_t(b);
        defined[size_t(b)] = known;
        if (b < 0x80 && m_toUnicode[size_t(b)] != char16_t(b)) m_asciiIdentity = false;
    }
    // The way back; where an undefined byte's code point is also a defined byte's character,
    // the defined byte wins.
    std::map<char16_t, unsigned char> back;
    // emplace keeps the first entry for a character, so pass 0 (defined bytes) beats pass 1
    // (undefined ones), and within a pass the lower byte wins; the map's order leaves
    // m_fromUnicode sorted by character.
    for (int pass = 0; pass < 2; ++pass)
        for (int b = 0; b < 256; ++b)
            if (defined[size_t(b)] == (pass == 0)) back.emplace(m_toUnicode[size_t(b)], (unsigned char)b);
    m_fromUnicode.assign(back.begin(), back.end());
}

std::shared_ptr<const CodePage> CodePage::forName(const QString& codePage) {
    const QString name = codePage.isEmpty() ? Settings::current().ansiCodePage : codePage;
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const CodePage>> tables;
    const std::lock_guard<std::mutex> lock(mutex);
    // Upper-casing the key lets "windows-1252" and "WINDOWS-1252" share one table, which is built
    // while the lock is held.
    auto& slot = tables[name.toUpper()];
    if (!slot) slot = std::make_shared<const CodePage>(name);
    return slot;
}

QString CodePage::decode(const char* data, qsizetype length) const {
    QString text(length, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < length; ++i) out[i] = m_toUnicode[in[i]];
    return text;
}

bool CodePage::lookup(char16_t c, char& byte) const {
    if (c < 0x80 && m_asciiIdentity) {
        byte = char(c);
        return true;
    }
    // Binary search over the characters, which the constructor left sorted.
    const auto it = std::lower_bound(m_fromUnicode.begin(), m_fromUnicode.end(), c,
                                     [](const auto& entry, char16_t value) { return entry.first < value; });
    if (it == m_fromUnicode.end() || it->first != c) return false;
    byte = char(it->second);
    return true;
}

// The index counts UTF-16 units, the same units encode reports in its error.
qsizetype CodePage::firstUnencodable(QStringView text) const {
    char byte = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!lookup(text[i].unicode(), byte)) return i;
    return -1;
}

QByteArray CodePage::encode(QStringView text) const {
    // The result has exactly one byte per UTF-16 unit.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!lookup(text[i].unicode(), out[i]))
            throw std::runtime_error(unencodableText(text, i).toStdString());
    return bytes;
}

QString CodePage::unencodableText(QStringView text, qsizetype index) const {
    char32_t c = text[index].unicode();
    qsizetype length = 1;
    // A lone surrogate is reported by its own unit value; a valid pair becomes one code point,
    // e.g. U+1F600, and is quoted with length 2.
    if (text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        c = QChar::surrogateToUcs4(text[index], text[index + 1]);
        length = 2;
    }
    return QStringLiteral("Das Zeichen „%1“ (U+%2) ist in der Codepage %3 nicht darstellbar")
        .arg(text.mid(index, length).toString(),
             QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper(), m_name);
}
