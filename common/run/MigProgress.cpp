/*
 * Writes and reads the "done/total" text of progress records and maps their two ids to the
 * launcher's copy program numbers.
 */
#include "MigProgress.h"

#include <QRegularExpression>

QString EncodeProgressText(ProgressCount count) {
    return QStringLiteral("%1/%2").arg(count.done).arg(count.total);
}

std::optional<ProgressCount> DecodeProgressText(const QString& text) {
    // At most 18 digits each, so toLongLong cannot overflow qint64; signs, spaces and "-1/5" fail
    // the match.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,18})/([0-9]{1,18})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return ProgressCount{match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

int ProgressProgram(qint32 msgId) {
    if (msgId == MIGMSG_DATA_PROGRESS) return CopyProgram::Data;
    if (msgId == MIGMSG_IMG_PROGRESS) return CopyProgram::Images;
    return 0;
}
