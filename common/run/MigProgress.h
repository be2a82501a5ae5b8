// How far a copy program is, sent to the launcher beside the progress lines: the same
// 261-byte record (ovMigMsg.h) under message ids of its own, whose text is "done/total".
// A receiver that knows only the two program ids ignores these records, so the progress
// lines are the same as ever.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

inline constexpr qint32 MIGMSG_DATA_PROGRESS = 10112;  // how far ovDataCopy's run is (RunProgress)
inline constexpr qint32 MIGMSG_IMG_PROGRESS = 20113;   // how far ovImgCopy's run is

struct ProgressCount {
    qint64 done = 0;
    qint64 total = 0;
    friend bool operator==(const ProgressCount&, const ProgressCount&) = default;
};

QString EncodeProgressText(ProgressCount count);
// Nothing unless text is two decimal numbers "done/total" with 0 <= done and 0 <= total.
std::optional<ProgressCount> DecodeProgressText(const QString& text);

// The two copy programs as the launcher numbers them (its lists, bars and titles).
namespace CopyProgram {
inline constexpr int Data = 1;
inline constexpr int Images = 2;
}  // namespace CopyProgram

// The CopyProgram whose progress id msgId is, 0 for any other id.
int ProgressProgram(qint32 msgId);
