// How far a copy program is, sent to the launcher beside the progress lines: the same
// 261-byte record (ovMigMsg.h) under message ids of its own, whose text is "done/total".
// A receiver that knows only the two program ids ignores these records, so the progress
// lines are the same as ever.
#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <optional>

inline constexpr qint32 MIGMSG_DATA_PROGRESS = 10112;  // rows copied of the rows to copy
inline constexpr qint32 MIGMSG_IMG_PROGRESS = 20113;   // images copied of the images selected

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

// The sending side: counts the work done and passes the count on at most every interval,
// so that the per-row cost is one clock read.
class ProgressReporter final {
public:
    using Send = std::function<void(const QString& text)>;
    explicit ProgressReporter(Send send, std::chrono::milliseconds interval = std::chrono::milliseconds(250));

    // The work to do; sends the first count at once.
    void start(qint64 total);
    void advance(qint64 n = 1) {
        m_count.done += n;
        if (std::chrono::steady_clock::now() >= m_next) sendNow();
    }
    // Sends the final count unless it is the last one sent.
    void finish();
    ProgressCount count() const { return m_count; }

private:
    void sendNow();

    Send m_send;
    std::chrono::milliseconds m_interval;
    std::chrono::steady_clock::time_point m_next = std::chrono::steady_clock::time_point::max();
    ProgressCount m_count;
    std::optional<ProgressCount> m_sent;
};
