/*
 * Builds and wires the parts of a copy run that ovDataCopy and ovImgCopy share. The constructor
 * picks the folders (the installation or a rehearsal's scratch folder) and creates the log. It
 * hands the log, the bulk-load switch and the progress count to the EndOfRun, and in a rehearsal
 * adds a problem list and a RehearsalEnd attached to that end. switchTo starts the work on status
 * 1 and ends the run through finish on 2 or 3; m_status travels with every progress text.
 * configure and attachScript set up connections and the script runner the same way for both
 * programs.
 */
#include "CopyRun.h"

#include <stdexcept>
#include <utility>

#include "Platform.h"
#include "Settings.h"
#include "TextFile.h"
#include "ovMigMsg.h"

// The initialisers read members set before them (m_kind, m_rehearsal, m_appFolder), which works
// only because the header declares those first; the progress lambda reads m_status at each call,
// not once here.
CopyRun::CopyRun(Kind kind, const QString& appFolder, std::optional<RehearsalFolder> rehearsal,
                 const std::function<void()>& terminate)
    : m_kind(std::move(kind)),
      m_rehearsal(std::move(rehearsal)),
      m_appFolder(Platform::withTrailingSlash(appFolder)),
      m_databaseFolder(m_rehearsal ? m_rehearsal->oldDatabaseFolder() : m_appFolder + QStringLiteral("db/")),
      m_writeFolder(m_rehearsal ? m_rehearsal->writeFolder() : m_appFolder),
      m_end(m_kind.messageId, m_kind.migrationDB),
      m_progress(m_kind.steps,
                 [this](const QString& count) { SendMigMessage(count, m_kind.progressId, m_status); }) {
    // Null in a real run, which is why provideOldDatabase must only be called in a rehearsal.
    if (m_rehearsal) m_problems = std::make_unique<ProblemList>();
    m_log = std::make_unique<TqbLogFile>(m_writeFolder + m_kind.logName);
    m_log->AddSysInfo();
    m_end.setLog(m_log.get());
    m_end.setBulkLoad(&m_bulkLoad);
    m_end.setProgress(&m_progress);
    m_end.onTerminate = [&terminate] {
        if (terminate) terminate();
    };
    if (m_rehearsal) {
        // The lambda reads m_lastError each time it is called, so it yields the error stored by
        // then rather than the empty one at construction.
        m_rehearsalEnd = std::make_unique<RehearsalEnd>(
            *m_problems, m_rehearsal->problemFile(m_kind.problemFile), [this] { return m_lastError; });
        m_rehearsalEnd->attach(m_end);
    }
}

void CopyRun::switchTo(quint8 status, const std::function<void()>& start) {
    m_status = status;
    switch (status) {
        case msStarted:
            start();
            break;
        case msFinished:
        case msError:
            finish(status);
            break;
        // Any other value is only stored: start runs for status 1 alone.
        default:
            break;
    }
}

void CopyRun::guarded(const std::function<void()>& step,
                      const std::function<void(const std::exception&)>& failed) {
    // Whatever is not a std::exception becomes a runtime_error with a fixed German text, so failed
    // always receives a std::exception.
    try {
        step();
    } catch (const std::exception& e) {
        failed(e);
    } catch (...) {
        failed(std::runtime_error("Unbekannter Fehler"));
    }
}

void CopyRun::setReport(std::function<ReportSection()> section) {
    m_end.setReport(m_writeFolder, m_kind.reportPart, std::move(section));
}

void CopyRun::send(const QString& text) { SendMigMessage(text, m_kind.messageId, m_status); }

void CopyRun::beginPhase(const QString& name) {
    m_phaseTimes.begin(name);
    // A failed run's count stays where the failure stopped it.
    if (m_status != msError) m_progress.begin(name);
}

void CopyRun::finish(quint8 status) {
    // The end is timed as a phase of its own, then m_end decides; its answer, which may be 3 where
    // 2 was asked, replaces m_status.
    beginPhase(QStringLiteral("EndOfRun"));
    m_status = m_end.finish(status);
}

void CopyRun::closeLog() {
    // The end loses its pointer first, so a later logLine from it finds no log instead of a
    // destroyed one.
    m_end.setLog(nullptr);
    m_log.reset();
}

// Uses m_rehearsal and m_problems without checking them, so it works only in a rehearsal.
bool CopyRun::provideOldDatabase(const QString& name) {
    try {
        m_rehearsal->provideOldDatabase(m_appFolder, name);
        return true;
    } catch (const std::exception& e) {
        m_problems->add(kSectionDatabases, QString::fromUtf8(e.what()));
        return false;
    }
}

void CopyRun::configure(db::Connection& oldDatabase, db::Connection& newDatabase,
                        db::Transaction& transaction,
                        const std::function<void(const db::DbError&)>& onError) {
    const Settings& settings = Settings::current();
    // Both connections get the same user, password and error handler; the settings that differ
    // follow.
    for (db::Connection* c : {&oldDatabase, &newDatabase}) {
        c->setUser(settings.dbUser);
        c->setPassword(settings.dbPassword);
        c->onError = onError;
    }
    oldDatabase.setDialect(1);
    oldDatabase.setCharset(QStringLiteral("ISO8859_1"));
    oldDatabase.setReadOnly(true);
    newDatabase.setDialect(3);
    newDatabase.setCharset(QStringLiteral("UTF8"));
    // Only the new database writes, in the caller's transaction; the old one is opened read-only.
    newDatabase.setDefaultTransaction(&transaction);
}

void CopyRun::attachScript(ScriptRunner& runner, ScriptHooks hooks) {
    // Each statement on its own: one that fails, a foreign key among them, leaves the others.
    if (m_rehearsal) runner.setCommitEach(true);
    // hooks came by value and halted is copied into the lambda, so the runner does not depend on
    // the caller's hooks. A statement is logged and run only while the status is 1 and halted is
    // unset or false; otherwise omit skips it.
    runner.beforeExecute = [this, halted = hooks.halted](const QString& statement, bool& omit) {
        if (m_status == msStarted && !(halted && halted()))
            logStatement(statement);
        else
            omit = true;
    };
    // The error message goes into the log before its statement, and noted is told between them.
    runner.onError = [this, hooks](const db::DbError& error, const QString& statement,
                                   ScriptRunner::ErrorAction& action) {
        m_log->AddLine(error.message());
        if (hooks.noted) hooks.noted(error);
        logStatement(statement.trimmed());
        if (m_rehearsal) {
            action = ScriptRunner::ErrorAction::Continue;  // the phase lists it
            return;
        }
        // In a real run, failed is told before Abort stops the script.
        if (hooks.failed) hooks.failed();
        action = ScriptRunner::ErrorAction::Abort;
    };
}

void CopyRun::logStatement(const QString& text) { m_log->AddLine(WithCrLf(text)); }
