// The run as a phase sees it, over the old and the new database of a test installation:
// the phase tests call a phase directly instead of running the whole program. It records
// what the phase reports and behaves as the data module does where a phase relies on it:
// statements are logged as whole CR LF lines, a database error is logged (a failed
// statement with its text) and ends the run, a failed run skips the script's statements,
// and every failure writes and sends the failure line.
#pragma once

#include <QStringList>
#include <memory>

#include "Installation.h"
#include "PhaseContext.h"
#include "TextFile.h"
#include "ovMigMsg.h"

class PhaseTestContext final : public PhaseContext {
public:
    static inline const QString kSuccess =
        QStringLiteral("Die Migration der Orvanto Datenbank wurde erfolgreich durchgeführt");
    static inline const QString kFailure =
        QStringLiteral("Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten");

    explicit PhaseTestContext(const Installation& inst) : m_log(inst.path(QStringLiteral("ovData.log"))) {
        const QString scripts = inst.path(QStringLiteral("scripts/"));
        m_files = {scripts + "ov_create_obj.sql",   scripts + "ov_drop_obj.sql",
                   scripts + "ov_update.sql",       scripts + "ov_additional_updates.sql",
                   scripts + "ov_index.sql",        scripts + "ov_primary_keys.sql",
                   scripts + "ov_foreign_keys.sql", scripts + "ov_trigger.sql",
                   scripts + "ov_generators.txt",   scripts + "ov_exceptions.txt",
                   scripts + "ov_fieldnames.txt"};
        m_old.setDatabase(inst.oldMain());
        m_old.setDialect(1);
        m_old.setCharset(QStringLiteral("ISO8859_1"));
        m_old.setReadOnly(true);
        m_new.setDatabase(inst.newMain());
        m_new.setDialect(3);
        m_new.setCharset(QStringLiteral("UTF8"));
        m_new.setDefaultTransaction(&m_trans);
        for (db::Connection* c : {&m_old, &m_new}) {
            c->onError = [this](const db::DbError& e) {
                m_log.AddLine(e.message());
                fail();
            };
        }
        m_script.beforeExecute = [this](const QString& statement, bool& omit) {
            if (running())
                m_log.AddLine(WithCrLf(statement));
            else
                omit = true;
        };
        m_script.onError = [this](const db::DbError& e, const QString& statement,
                                  ScriptRunner::ErrorAction& action) {
            m_log.AddLine(e.message());
            m_log.AddLine(WithCrLf(statement.trimmed()));
            fail();
            action = ScriptRunner::ErrorAction::Abort;
        };
        m_old.connect();
        m_new.connect();
    }
    ~PhaseTestContext() {
        m_trans.rollbackQuietly();
        m_old.disconnect();
        m_new.disconnect();
    }

    // Ends the run as the data module does after its last phase.
    void finish() {
        if (running()) record(kSuccess, msFinished);
    }

    // A run of the steps (member functions of one phase unit) in turn, each only while the run
    // goes on, as the data module calls them; what a listening launcher would have received.
    template <typename Phases, typename... Steps>
    static QList<MigMessageLine> run(const Installation& inst, Steps... steps) {
        PhaseTestContext context(inst);
        Phases phases(context);
        for (const auto step : {steps...})
            if (context.running()) (phases.*step)();
        context.finish();
        return context.messages;
    }

    db::Connection& oldDatabase() override { return m_old; }
    db::Connection& newDatabase() override { return m_new; }
    db::Transaction& newTransaction() override { return m_trans; }
    ScriptRunner& fbScript() override { return m_script; }
    TqbLogFile& log() override { return m_log; }
    const ScriptFiles& scriptFiles() const override { return m_files; }
    void send(const QString& text) override { record(text, m_status); }
    void announce(const QString& text) override {
        send(text);
        m_log.AddHeader(text);
    }
    void reconnect(db::Connection& connection) override {
        connection.disconnect();
        connection.connect();
    }
    // Every failure is told, as the data module's status handler tells each one.
    void fail() override {
        m_status = msError;
        m_log.AddLine(kFailure);
        record(kFailure, msError);
    }
    bool running() const override { return m_status == msStarted; }

    // What a listening launcher would have received.
    QList<MigMessageLine> messages;

private:
    void record(const QString& text, quint8 status) { messages.append({MIGMSG_DATA_COPY, status, text}); }

    TqbLogFile m_log;
    ScriptFiles m_files;
    quint8 m_status = msStarted;
    db::Connection m_old;
    db::Connection m_new;
    db::Transaction m_trans{m_new, db::Isolation::TableStability};
    ScriptRunner m_script{m_new, &m_trans};
};
