// Byte counts as a person reads them in the logs and messages: "512 MB", "7,6 GB"
// (units of 1024, as the Windows Explorer counts, with a German decimal comma).
#pragma once

#include <QString>
#include <QtGlobal>

QString ReadableSize(qint64 bytes);
