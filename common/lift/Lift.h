// The lift: the source's database written as a backup stream and handed, as it is written, to
// the embedded engine's restore through its service manager, which builds a new Firebird 3
// file from it. No backup file is written. A failure removes what the restore had begun.
#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "LiftSource.h"

namespace lift {

struct LiftProgress {
    std::function<void(const QString& line)> restoreLine;  // the restore's own output
    std::function<void(const std::string& relation)> relationStarted;
    std::function<void()> rowWritten;  // called on the writing thread
    // How far the rows have come, 0 to 100, each value once (where the source can tell;
    // called on the writing thread).
    std::function<void(int percent)> percent;
    // A German line naming an object whose UNICODE_FSS text was no UTF-8 and was converted
    // (called on the writing thread).
    std::function<void(const std::string& line)> textConverted;
};

class Lift {
public:
    // target must not exist yet. UNICODE_FSS text of the source that is no UTF-8 (old engines
    // did not check it) is read in legacyCodePage, a single-byte code page; valid UTF-8 is
    // never changed.
    Lift(LiftSource& source, QString target, QString legacyCodePage = QStringLiteral("WINDOWS-1252"))
        : m_source(source), m_target(std::move(target)), m_legacyCodePage(std::move(legacyCodePage)) {}

    // Throws std::runtime_error with a German message; the target is gone then.
    // cancel, when set, stops the lift as a failure.
    void run(const LiftProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

private:
    LiftSource& m_source;
    QString m_target;
    QString m_legacyCodePage;
};

}  // namespace lift
