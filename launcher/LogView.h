// The text the log view shows for one log file of the installation folder.
#pragma once

#include <QString>

inline const QString kLogMissing = QStringLiteral("Logdatei konnte nicht erstellt werden");
inline const QString kReportMissing = QStringLiteral("Prüfbericht wurde nicht erstellt");
inline const QString kRehearsalMissing = QStringLiteral("Es wurde noch kein Probelauf durchgeführt");

// The file's lines joined by "\n": decoded by its byte-order mark, else in the ANSI code
// page the copy programs write. A missing file gives missingText. Throws
// std::runtime_error if the file exists but cannot be read.
QString LogViewText(const QString& path, const QString& missingText = kLogMissing);
