/*
 * Returns a log file's text for display, or the given placeholder if the file is missing.
 */
#include "LogView.h"

#include <QFileInfo>

#include "TextFile.h"

QString LogViewText(const QString& path, const QString& missingText) {
    if (!QFileInfo::exists(path)) return missingText;
    return ReadTextLines(path).join(u'\n');
}
