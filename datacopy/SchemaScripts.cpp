#include "SchemaScripts.h"

#include <QFileInfo>

#include "TextFile.h"
#include "ovDataCopyDM.h"
#include "ovMigMsg.h"
#include "qbDBObj.h"

namespace {

const QString kSemicolon = QStringLiteral(";");

QString messageOf(const std::exception& e) {
    if (const auto* dbError = dynamic_cast<const db::DbError*>(&e)) return dbError->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

SchemaScripts::SchemaScripts(TDataMod& dataMod)
    : m_dm(dataMod), m_fbScript(dataMod.ovFB30, &dataMod.fbTrans) {
    m_fbScript.beforeExecute = [this](const QString& statement, bool& omit) {
        fbScriptBeforeExecute(statement, omit);
    };
    m_fbScript.onError = [this](const db::DbError& error, const QString& statement,
                                ScriptRunner::ErrorAction& action) {
        fbScriptError(error, statement, action);
    };
}

void SchemaScripts::RunSchemaScripts() {
    const TDataMod::ScriptFiles& files = m_dm.scriptFiles();
    const auto running = [this] { return m_dm.Status() == msStarted; };
    // A failed reconnect has been logged and reported by the connection's handler; the
    // script run after it fails again on its own reconnect.
    const auto reconnect = [this] {
        try {
            m_dm.Reconnect(m_dm.ovFB30);
        } catch (const db::DbError&) {
        }
    };

    if (running()) {
        m_dm.announce(QStringLiteral("Genratoren für Id´s werden gesetzt"));
        SetGenerators();
    }
    if (running()) {
        m_dm.announce(QStringLiteral("Rechte für Exceptions werden erteilt"));
        GrantExceptions();
    }
    if (running()) {
        m_dm.announce(QStringLiteral("Primärschlüssel werden erstellt"));
        RunScriptFile(files.primKey, kSemicolon);
    }
    if (running()) {
        m_dm.announce(QStringLiteral("Indizies werden erstellt"));
        RunScriptFile(files.index, kSemicolon);
    }
    // One status test for all three: after a failed preparation the other two still
    // announce themselves, and the before-execute handler skips their statements.
    if (running()) {
        m_dm.announce(QStringLiteral("Datenanpassungen werden vorbereitet"));
        RunScriptFile(files.createObj, QStringLiteral("^"));
        reconnect();
        m_dm.announce(QStringLiteral("Datenanpassungen werden durchgeführt"));
        RunScriptFile(files.dataUpd, kSemicolon);
        reconnect();
        m_dm.announce(QStringLiteral("Tempoäre Objekte werden gelöscht"));
        RunScriptFile(files.dropObj, kSemicolon);
    }
    if (running()) {
        reconnect();
        m_dm.announce(QStringLiteral("Fremdschlüssel erstellen"));
        RunScriptFile(files.foreignKey, kSemicolon);
    }
    if (running()) {
        reconnect();
        m_dm.announce(QStringLiteral("Trigger aktivieren"));
        RunScriptFile(files.trigger, kSemicolon);
    }
}

void SchemaScripts::RunScriptFile(const QString& AFileName, const QString& ADelimiter) {
    try {
        m_dm.Reconnect(m_dm.ovFB30);
        m_fbScript.setTerminator(ADelimiter);
        m_fbScript.clear();
        m_fbScript.setConnection(m_dm.ovFB30);
        m_fbScript.setTransaction(&m_dm.fbTrans);
        m_dm.ovFB30.setDefaultTransaction(&m_dm.fbTrans);
        if (missing(AFileName)) return;
        m_fbScript.loadFromFile(AFileName);
    } catch (const std::exception& e) {
        fail(messageOf(e));
        return;
    }
    executeAndCommit();
}

void SchemaScripts::SetGenerators() {
    const QString& path = m_dm.scriptFiles().generators;
    try {
        if (missing(path)) return;
        const QStringList names = ReadTextLines(path);
        m_dm.Reconnect(m_dm.ovFB30);
        m_fbScript.clear();
        m_fbScript.setConnection(m_dm.ovFB30);
        m_fbScript.setTransaction(&m_dm.fbTrans);
        m_dm.ovFB30.setDefaultTransaction(&m_dm.fbTrans);
        for (const QString& name : names) {
            // Refuses anything but a plain identifier (an empty line too), through the
            // connection's error handler, before the name reaches any SQL text.
            const qint32 value = GetGeneratorValue(&m_dm.ovFB15, name);
            m_fbScript.add(QStringLiteral("SET GENERATOR %1 TO %2;").arg(name, QString::number(value)));
            m_fbScript.add(QStringLiteral("GRANT USAGE ON GENERATOR %1 TO ORVANTO;").arg(name));
        }
    } catch (const std::exception& e) {
        fail(messageOf(e));
        return;
    }
    executeAndCommit();
}

void SchemaScripts::GrantExceptions() {
    const QString& path = m_dm.scriptFiles().exceptions;
    try {
        if (missing(path)) return;
        const QStringList names = ReadTextLines(path);
        // An empty line may pass: its statement fails at the database, as a wrong name
        // does. Anything else that is no plain identifier could carry a second
        // statement and never reaches the SQL text.
        for (const QString& name : names) {
            if (!name.isEmpty() && !IsPlainIdentifier(name)) {
                fail(QStringLiteral("Ungültiger Exceptionname: %1").arg(name));
                return;
            }
        }
        m_dm.Reconnect(m_dm.ovFB30);
        m_fbScript.clear();
        for (const QString& name : names)
            m_fbScript.add(QStringLiteral("GRANT USAGE ON EXCEPTION %1 TO ORVANTO;").arg(name));
    } catch (const std::exception& e) {
        fail(messageOf(e));
        return;
    }
    executeAndCommit();
}

void SchemaScripts::fbScriptBeforeExecute(const QString& statement, bool& omit) {
    if (m_dm.Status() == msStarted)
        logText(statement);
    else
        omit = true;
}

void SchemaScripts::fbScriptError(const db::DbError& error, const QString& statement,
                                  ScriptRunner::ErrorAction& action) {
    m_dm.log().AddLine(error.message());
    logText(statement.trimmed());
    m_dm.SetStatus(msError);
    action = ScriptRunner::ErrorAction::Abort;
}

void SchemaScripts::executeAndCommit() {
    try {
        m_dm.fbTrans.ensureStarted();
        m_fbScript.execute();
        m_dm.fbTrans.commit();
    } catch (const std::exception& e) {
        m_dm.fbTrans.rollbackQuietly();
        fail(messageOf(e));
    }
}

void SchemaScripts::fail(const QString& message) {
    m_dm.log().AddLine(message);
    m_dm.SetStatus(msError);
}

// Statements keep their line breaks in the log, as whole CR LF lines.
void SchemaScripts::logText(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    m_dm.log().AddLine(lines);
}

bool SchemaScripts::missing(const QString& path) {
    if (QFileInfo(path).isFile()) return false;
    fail(QStringLiteral("Datei %1 konnte nicht geöffnet werden").arg(path));
    return true;
}
