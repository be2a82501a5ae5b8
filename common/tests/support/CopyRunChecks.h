// What a failed run of a copy program must show, whatever made it fail: the error status
// in its progress messages, the failure line in its log after a line that says why, and
// never a success.
#pragma once

#include <QString>

#include "Installation.h"

namespace copycheck {

struct CopyProgram {
    QString failure;  // the last line of a failed run
    QString success;  // the last line of a successful one
    QString logName;  // the program's log in the installation folder
};

// The program neither crashed nor exited with a code of its own, and its first message with
// the error status is the failure text; later ones (headings of phases that skip all their
// work) carry the error status as well; none is a success.
void expectFailureMessages(const Installation::Run& run, const CopyProgram& program);

// The log holds the failure line, a line before it that says why (cause, when given), and
// no success line.
void expectFailureLog(const Installation& inst, const CopyProgram& program, const QString& cause);

// Without a log there is nowhere to write the run to: the program says why on standard
// error and in a progress message, reports the error status and starts no work.
void expectNoLogFailure(const Installation::Run& run, const CopyProgram& program);

// The log's disk filled up during the run: the failure text comes last, and one message (the
// only record left) says which log could not be written.
void expectLogWriteFailure(const Installation::Run& run, const CopyProgram& program);

}  // namespace copycheck
