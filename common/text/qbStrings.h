// The three small string functions the log, the record copy and the data copy share.
// Positions and counts are in UTF-16 code units, as QString counts them.
#pragma once

#include <QChar>
#include <QString>

// ACount copies of AChar; empty for a count of 0 or less.
QString RepeatChar(int ACount, QChar AChar);

// AText preceded by as many AChar as it takes to reach ALength; never cuts AText.
QString PadLeft(const QString& AText, int ALength, QChar AChar);

// Field AIndex (from 0) of AText split at every ASeparator. Adjacent separators enclose an
// empty field, a trailing separator gives an empty last field, a missing field or a negative
// index gives an empty string.
QString GetToken(const QString& AText, QChar ASeparator, int AIndex);
