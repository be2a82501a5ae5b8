// The updater's settings file (dbUpd.Ini), read once and held in memory; never written.
//
// Syntax, line by line: each line is trimmed of leading and trailing blanks (every
// character up to U+0020); empty lines and lines beginning with ";" are ignored; a line
// that begins with "[" and ends with "]" opens the section named by the trimmed text
// between them; any other line belongs to the section opened last and is split at its
// first "=" into a trimmed key and a trimmed value (no "=": the whole line is the key,
// the value is empty). Lines before the first section are ignored. Section and key
// names match without regard to case. A section that appears twice is one section, and
// of two equal keys in a section the first one counts.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A whole number as the settings file and the configuration store write it: optional
// leading blanks, an optional sign, then decimal digits, or hexadecimal digits after
// "0x", "0X" or "$". Nothing else may follow. Decimal values must fit into 32 bits
// signed; hexadecimal ones into 32 bits, read as the bit pattern (so $FFFFFFFF is -1).
std::optional<qint32> ParseInteger(const QString& AText);

class IniFile final {
public:
    IniFile() = default;  // empty: every read gives its default

    // A missing or unreadable file is an empty one. Text with a byte-order mark is
    // decoded by it, otherwise in the ANSI code page.
    static IniFile fromFile(const QString& AFileName);
    static IniFile fromText(const QString& AText);

    bool hasKey(const QString& ASection, const QString& AKey) const;
    QString ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const;
    // ADefault when the key is missing or its value is not a whole number (ParseInteger).
    qint32 ReadInteger(const QString& ASection, const QString& AKey, qint32 ADefault) const;

    QStringList sections() const;                     // in order of first appearance
    QStringList keys(const QString& ASection) const;  // in file order, duplicates included

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    const Section* findSection(const QString& name) const;
    const Entry* findEntry(const QString& section, const QString& key) const;

    QList<Section> m_sections;
};
