#include "db/ClientVersion.h"

#include <ibase.h>

#include <QRegularExpression>

#include "db/FbApi.h"

namespace db {

QString clientVersionFromText(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[A-Z0-9]{2}-[A-Z](\d+)\.(\d+)\.(\d+)\.(\d+)\s+Firebird\s+(\d+)\.(\d+)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return {};
    return QStringLiteral("%1.%2.%3.%4")
        .arg(match.captured(5), match.captured(6), match.captured(3), match.captured(4));
}

QString clientVersion() {
    // IUtil::getClientVersion knows major and minor only; the release (3.0.11, not 3.0) is in
    // the library's own version text, which needs no attachment.
    char text[256] = {};
    isc_get_client_version(text);
    const QString full = clientVersionFromText(QString::fromLatin1(text));
    if (!full.isEmpty()) return full;
    const unsigned version = util()->getClientVersion();  // major * 256 + minor
    return QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xff);
}

}  // namespace db
