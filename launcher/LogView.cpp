#include "LogView.h"

#include <QFileInfo>

#include "TextFile.h"

QString LogViewText(const QString& path) {
    if (!QFileInfo::exists(path)) return kLogMissing;
    return ReadTextLines(path).join(u'\n');
}
