// A number with its noun in the right form, for our own lines: "1 Datensatz", "3 Datensätze".
#pragma once

#include <QString>
#include <QtGlobal>

// "%1 one" for 1 (and -1), "%1 many" for every other count.
QString CountedNoun(qint64 count, const QString& one, const QString& many);

// "1 Datensatz", "0 Datensätze", "12 Datensätze".
QString RowCountText(qint64 count);
