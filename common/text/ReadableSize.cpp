/*
 * Formats a byte count as whole MB rounded to nearest, or, from 1024 MB up, as GB with one decimal
 * and a comma.
 */
#include "ReadableSize.h"

#include <cmath>

QString ReadableSize(qint64 bytes) {
    constexpr double kMB = 1024.0 * 1024.0;
    constexpr double kGB = kMB * 1024.0;
    if (double(bytes) >= kGB)
        return QString::number(double(bytes) / kGB, 'f', 1).replace(u'.', u',') + QStringLiteral(" GB");
    return QStringLiteral("%1 MB").arg(qint64(std::llround(double(bytes) / kMB)));
}
