// Conversion between Unicode text and the "system ANSI code page" of the suite
// (a setting, Windows-1252 by default). Log files and progress records use it.
#pragma once

#include <QByteArray>
#include <QString>

class AnsiCodec {
public:
    // codePage is an iconv name such as "WINDOWS-1252"; empty means the current setting.
    explicit AnsiCodec(const QString& codePage = QString());

    // Characters the code page lacks become '?'.
    QByteArray encode(const QString& text) const;
    // Bytes the code page does not define become U+FFFD.
    QString decode(const QByteArray& bytes) const;

    const QByteArray& codePage() const { return m_codePage; }

private:
    QByteArray m_codePage;
};
