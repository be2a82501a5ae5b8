/*
 * PrintTo is the hook GoogleTest calls to show a QString in failure messages; unstamped removes
 * only a stamp at a line's start.
 */
#include "TextChecks.h"

#include <QRegularExpression>

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

QString unstamped(const QString& line) {
    static const QRegularExpression stamp(R"(^\d\d\.\d\d\.\d{4} - \d\d:\d\d:\d\d )");
    return QString(line).remove(stamp);
}

QStringList unstamped(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) out << unstamped(line);
    return out;
}
