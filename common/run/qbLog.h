// The plain-text log a copy program writes for each run: a system-information block,
// headers, time-stamped step lines and error texts, in the ANSI code page with CR LF.
//
// Every call hands its bytes to the kernel in one write(), with nothing buffered in the
// process, so a program that is killed loses no logged line. The file is held open with
// an exclusive advisory lock (flock) for the life of the object: a second TqbLogFile on the
// same file, in any process, fails instead of writing into a log that is still in use.
#pragma once

#include <QString>

#include "AnsiCodec.h"
#include "Platform.h"

class TqbLogFile final {
public:
    // Creates the file, or empties it if it exists. Throws std::runtime_error naming the
    // path and the system error if it cannot be created or another TqbLogFile holds it.
    explicit TqbLogFile(const QString& AFileName);
    TqbLogFile(const TqbLogFile&) = delete;
    TqbLogFile& operator=(const TqbLogFile&) = delete;
    ~TqbLogFile();

    // Every line is already with the kernel when its call returns; kept so that callers
    // can say where a run's log is complete. The file stays open.
    void SaveLog();
    // A rule of 80 hyphens, AValue, the rule again.
    void AddHeader(const QString& AValue);
    // Header "Systeminformationen", the system's product name and its free memory in bytes:
    // support's tools read these lines as they stand, so nothing follows the number.
    void AddSysInfo();
    // AValue unchanged.
    void AddInfo(const QString& AValue);
    // "<date> - <time> <AValue>" in the date and time formats of the settings.
    void AddLine(const QString& AValue);

    // Set by the first write that failed (disk full): the log is no longer the whole record
    // of the run, even when the caller went on. The text of that failure.
    bool writeFailed() const { return !m_writeError.isEmpty(); }
    const QString& writeError() const { return m_writeError; }
    // The text of the last AddLine, without date and time: what a failed run said last.
    const QString& lastLine() const { return m_lastLine; }

private:
    // Ends every line with CR LF, encodes and writes the block with a single write().
    void writeLines(const QStringList& lines);

    QString m_fileName;
    AnsiCodec m_codec;
    Platform::UniqueFd m_fd;  // closing it releases the lock
    QString m_writeError;
    QString m_lastLine;
};
