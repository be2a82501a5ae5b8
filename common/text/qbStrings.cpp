/*
 * Builds padded strings from repeated characters and pulls one field out of a string by walking
 * from separator to separator.
 */
#include "qbStrings.h"

QString RepeatChar(int ACount, QChar AChar) {
    if (ACount <= 0) return {};
    return QString(ACount, AChar);
}

QString PadLeft(const QString& AText, int ALength, QChar AChar) {
    return RepeatChar(ALength - int(AText.size()), AChar) + AText;
}

QString GetToken(const QString& AText, QChar ASeparator, int AIndex) {
    if (AIndex < 0) return {};
    qsizetype start = 0;
    // Each pass skips one field: for index 2 of "a;;c", the separators at 1 and 2 move start to 3,
    // and the field is "c".
    for (int field = 0; field < AIndex; ++field) {
        const qsizetype sep = AText.indexOf(ASeparator, start);
        if (sep < 0) return {};
        start = sep + 1;
    }
    const qsizetype end = AText.indexOf(ASeparator, start);
    return AText.mid(start, end < 0 ? -1 : end - start);
}
