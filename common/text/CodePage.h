// The single-byte code page in which the old Windows program stored its texts (the setting
// AnsiCodePage, Windows-1252 by default). Its ANSI strings lie byte for byte in the old
// databases' ISO8859_1 columns, so 0x80-0x9F there mean €, „, “, – and so on.
//
// One table of 256 characters serves every text: decoding is a lookup per byte. A byte the
// code page leaves undefined (in Windows-1252: 0x81, 0x8D, 0x8F, 0x90, 0x9D) keeps its code
// point, as Windows converts it, so every byte string comes back unchanged from decode and
// encode. Encoding refuses what the code page cannot hold instead of writing "?".
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>
#include <vector>

class CodePage final {
public:
    // codePage is an iconv name such as "WINDOWS-1252". Throws std::runtime_error for a name
    // iconv does not know.
    explicit CodePage(const QString& codePage);

    // One shared table per name, built on first use (any thread); empty means the setting.
    static std::shared_ptr<const CodePage> forName(const QString& codePage = QString());

    const QString& name() const { return m_name; }

    QString decode(const char* data, qsizetype length) const;
    QString decode(const QByteArray& bytes) const { return decode(bytes.constData(), bytes.size()); }

    // The index of the first character of text the code page lacks, or -1 when it can hold all.
    qsizetype firstUnencodable(QStringView text) const;
    // Throws std::runtime_error naming the first character the code page lacks.
    QByteArray encode(QStringView text) const;
    // "Das Zeichen „Ł“ (U+0141) ist in der Codepage WINDOWS-1252 nicht darstellbar" for the
    // character at index (a surrogate pair counts as one character).
    QString unencodableText(QStringView text, qsizetype index) const;

private:
    bool lookup(char16_t c, char& byte) const;

    QString m_name;
    std::array<char16_t, 256> m_toUnicode{};
    // The characters of the bytes 0x80-0xFF, sorted for the way back; below 0x80 a byte is
    // its own character when asciiIdentity is set.
    std::vector<std::pair<char16_t, unsigned char>> m_fromUnicode;
    bool m_asciiIdentity = true;
};
