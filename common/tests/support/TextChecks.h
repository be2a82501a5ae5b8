// Texts in tests: Qt strings readable in the messages of failed expectations, and the lines of
// the copy programs' logs without their time stamps.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

void PrintTo(const QString& text, std::ostream* os);

// A log line without its stamp "dd.MM.yyyy - HH:mm:ss "; other lines as they are.
QString unstamped(const QString& line);
QStringList unstamped(const QStringList& lines);
