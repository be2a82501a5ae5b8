/*
 * Joins the decimal count, a space and the noun form chosen by the count.
 */
#include "CountedNoun.h"

QString CountedNoun(qint64 count, const QString& one, const QString& many) {
    return QString::number(count) + u' ' + (count == 1 || count == -1 ? one : many);
}

QString RowCountText(qint64 count) {
    return CountedNoun(count, QStringLiteral("Datensatz"), QStringLiteral("Datensätze"));
}
