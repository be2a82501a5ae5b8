#include "SchemaScripts.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

#include "OrphanRows.h"
#include "PhaseContext.h"
#include "ProblemList.h"
#include "ScriptProblems.h"
#include "TextFile.h"
#include "ovMigMsg.h"
#include "qbDBObj.h"

namespace {

const QString kSemicolon = QStringLiteral(";");

// One name per line, without the blanks, tabs and carriage returns around it (a CR before the
// line end, as a file converted twice has, ends no extra line).
QStringList ReadNameList(const QString& path) {
    static const QRegularExpression returns(QStringLiteral("\r+\n"));
    QStringList names = SplitLines(ReadTextFile(path).replace(returns, QStringLiteral("\n")));
    for (QString& name : names) name = name.trimmed();
    return names;
}

// A second attachment that holds the new database open while the scripts attach anew before
// each file: without it each reconnect closes the database in the engine, which then drops
// its page cache and opens the file again. It opens no transaction, so it holds no table in
// use; it goes before the end of the run, which must be the database's only attachment to
// switch forced writes back on.
class HoldOpen final {
public:
    explicit HoldOpen(const db::Connection& database) : m_connection(database.twin()) {
        try {
            m_connection->connect();
        } catch (const std::exception&) {
            // without it the scripts run as well, only slower
        }
    }

private:
    std::unique_ptr<db::Connection> m_connection;
};

}  // namespace

SchemaScripts::SchemaScripts(PhaseContext& context) : m_ctx(context) {}

void SchemaScripts::RunSchemaScripts() {
    const PhaseContext::ScriptFiles& files = m_ctx.scriptFiles();
    const auto running = [this] { return m_ctx.running(); };
    // A failed reconnect has been logged and reported by the connection's handler; the
    // script run after it fails again on its own reconnect.
    const auto reconnect = [this] {
        try {
            m_ctx.reconnect(m_ctx.newDatabase());
        } catch (const db::DbError&) {
        }
    };

    const HoldOpen holdOpen(m_ctx.newDatabase());
    if (running()) {
        m_ctx.announce(QStringLiteral("Genratoren für Id´s werden gesetzt"));
        SetGenerators();
    }
    if (running()) {
        m_ctx.announce(QStringLiteral("Rechte für Exceptions werden erteilt"));
        GrantExceptions();
    }
    if (running()) {
        m_ctx.announce(QStringLiteral("Primärschlüssel werden erstellt"));
        RunScriptFile(files.primKey, kSemicolon);
    }
    if (running()) {
        m_ctx.announce(QStringLiteral("Indizies werden erstellt"));
        RunScriptFile(files.index, kSemicolon);
    }
    // One status test for all three: after a failed preparation the other two still
    // announce themselves, and the before-execute handler skips their statements.
    if (running()) {
        m_ctx.announce(QStringLiteral("Datenanpassungen werden vorbereitet"));
        RunScriptFile(files.createObj, QStringLiteral("^"));
        reconnect();
        m_ctx.announce(QStringLiteral("Datenanpassungen werden durchgeführt"));
        RunScriptFile(files.dataUpd, kSemicolon);
        reconnect();
        m_ctx.announce(QStringLiteral("Tempoäre Objekte werden gelöscht"));
        RunScriptFile(files.dropObj, kSemicolon);
    }
    if (running()) {
        reconnect();
        m_ctx.announce(QStringLiteral("Fremdschlüssel erstellen"));
        RunScriptFile(files.foreignKey, kSemicolon);
    }
    if (running()) {
        reconnect();
        m_ctx.announce(QStringLiteral("Trigger aktivieren"));
        RunScriptFile(files.trigger, kSemicolon);
    }
}

void SchemaScripts::RunScriptFile(const QString& AFileName, const QString& ADelimiter) {
    try {
        m_ctx.reconnect(m_ctx.newDatabase());
        m_ctx.fbScript().setTerminator(ADelimiter);
        m_ctx.fbScript().clear();
        m_ctx.fbScript().setConnection(m_ctx.newDatabase());
        m_ctx.fbScript().setTransaction(&m_ctx.newTransaction());
        m_ctx.newDatabase().setDefaultTransaction(&m_ctx.newTransaction());
        if (missing(AFileName)) return;
        m_ctx.fbScript().loadFromFile(AFileName);
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
        return;
    }
    // A rehearsal lists each failing statement and goes on; a foreign key that fails on the
    // existing rows says which rows.
    const bool foreignKeys = AFileName == m_ctx.scriptFiles().foreignKey;
    if (foreignKeys && m_ctx.problems()) m_ctx.problems()->reach(kSectionForeignKeys);
    std::function<QString(const QString&)> explain;
    if (foreignKeys) explain = [this](const QString& statement) { return orphansOf(statement); };
    const ScriptProblems problems(m_ctx.fbScript(), m_ctx.problems(),
                                  foreignKeys ? kSectionForeignKeys : kSectionScripts,
                                  QFileInfo(AFileName).fileName(), explain);
    executeAndCommit();
}

QString SchemaScripts::orphansOf(const QString& statement) {
    const std::optional<ForeignKeyDefinition> key = ParseForeignKey(statement);
    if (!key) return {};
    try {
        return DescribeOrphans(m_ctx.newDatabase(), &m_ctx.newTransaction(), *key, m_ctx.leftOutRows())
            .value_or(QString());
    } catch (const std::exception& e) {
        return QStringLiteral("Datensätze ohne Bezug nicht ermittelbar: %1").arg(QString::fromUtf8(e.what()));
    }
}

void SchemaScripts::SetGenerators() {
    const QString& path = m_ctx.scriptFiles().generators;
    try {
        if (missing(path)) return;
        const QStringList names = ReadNameList(path);
        m_ctx.reconnect(m_ctx.newDatabase());
        m_ctx.fbScript().clear();
        m_ctx.fbScript().setConnection(m_ctx.newDatabase());
        m_ctx.fbScript().setTransaction(&m_ctx.newTransaction());
        m_ctx.newDatabase().setDefaultTransaction(&m_ctx.newTransaction());
        for (const QString& name : names) {
            // Refuses anything but a plain identifier (an empty line too), through the
            // connection's error handler, before the name reaches any SQL text.
            qint32 value = 0;
            if (ProblemList* problems = m_ctx.problems()) {
                try {
                    value = GetGeneratorValue(&m_ctx.oldDatabase(), name);
                } catch (const std::exception& e) {
                    problems->add(
                        kSectionScripts,
                        QStringLiteral("ov_generators.txt: Generator \"%1\" der alten Datenbank: %2")
                            .arg(name, QString::fromUtf8(e.what())));
                    continue;
                }
            } else {
                value = GetGeneratorValue(&m_ctx.oldDatabase(), name);
            }
            m_ctx.fbScript().add(QStringLiteral("SET GENERATOR %1 TO %2;").arg(name, QString::number(value)));
            m_ctx.fbScript().add(QStringLiteral("GRANT USAGE ON GENERATOR %1 TO ORVANTO;").arg(name));
        }
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
        return;
    }
    const ScriptProblems problems(m_ctx.fbScript(), m_ctx.problems(), kSectionScripts,
                                  QStringLiteral("ov_generators.txt"));
    executeAndCommit();
}

void SchemaScripts::GrantExceptions() {
    const QString& path = m_ctx.scriptFiles().exceptions;
    try {
        if (missing(path)) return;
        const QStringList names = ReadNameList(path);
        // An empty line may pass: its statement fails at the database, as a wrong name
        // does. Anything else that is no plain identifier could carry a second
        // statement and never reaches the SQL text.
        for (const QString& name : names) {
            if (!name.isEmpty() && !IsPlainIdentifier(name)) {
                fail(QStringLiteral("Ungültiger Exceptionname: %1").arg(name));
                return;
            }
        }
        m_ctx.reconnect(m_ctx.newDatabase());
        m_ctx.fbScript().clear();
        for (const QString& name : names)
            m_ctx.fbScript().add(QStringLiteral("GRANT USAGE ON EXCEPTION %1 TO ORVANTO;").arg(name));
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
        return;
    }
    const ScriptProblems problems(m_ctx.fbScript(), m_ctx.problems(), kSectionScripts,
                                  QStringLiteral("ov_exceptions.txt"));
    executeAndCommit();
}

void SchemaScripts::executeAndCommit() {
    try {
        m_ctx.newTransaction().ensureStarted();
        m_ctx.fbScript().execute();
        m_ctx.newTransaction().commit();
    } catch (const std::exception& e) {
        m_ctx.newTransaction().rollbackQuietly();
        fail(QString::fromUtf8(e.what()));
    }
}

void SchemaScripts::fail(const QString& message) {
    m_ctx.log().AddLine(message);
    if (ProblemList* problems = m_ctx.problems())
        problems->add(kSectionScripts, message);  // a rehearsal goes on with the next script
    else
        m_ctx.fail();
}

bool SchemaScripts::missing(const QString& path) {
    if (QFileInfo(path).isFile()) return false;
    fail(QStringLiteral("Datei %1 konnte nicht geöffnet werden").arg(path));
    return true;
}
