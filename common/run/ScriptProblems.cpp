/*
 * While it lives, it swaps the script runner's error handler for one that first calls the previous
 * handler. It then adds one line to the problem list under the given section and always sets the
 * action to Continue. The line holds the source, the runner's current line, the head of the
 * statement, the engine's message and any extra text from explain. The destructor puts the
 * previous handler back, but only if one was installed.
 */
#include "ScriptProblems.h"

#include <QRegularExpression>

#include "ProblemList.h"

ScriptProblems::ScriptProblems(ScriptRunner& runner, ProblemList* problems, QString section, QString source,
                               std::function<QString(const QString& statement)> explain)
    : m_runner(runner), m_onError(runner.onError) {
    if (!problems) return;
    m_installed = true;
    runner.onError = [this, problems, section, source, explain](const db::DbError& error,
                                                                const QString& statement,
                                                                ScriptRunner::ErrorAction& action) {
        // The previous handler runs first, so whatever action it chose is then overwritten with
        // Continue.
        if (m_onError) m_onError(error, statement, action);
        QString text = QStringLiteral("%1, Zeile %2: %3 – %4")
                           .arg(source)
                           .arg(m_runner.currentLine())
                           .arg(Head(statement), error.message());
        if (explain) {
            const QString more = explain(statement);
            if (!more.isEmpty()) text += QStringLiteral(" – ") + more;
        }
        problems->add(section, text);
        action = ScriptRunner::ErrorAction::Continue;
    };
}

ScriptProblems::~ScriptProblems() {
    if (m_installed) m_runner.onError = m_onError;
}

QString ScriptProblems::Head(const QString& statement) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString head = QString(statement).replace(blanks, QStringLiteral(" ")).trimmed();
    constexpr qsizetype kShown = 80;
    // A statement of 100 characters after collapsing becomes its first 80 characters followed by "
    // …".
    if (head.size() > kShown) head = head.left(kShown) + QStringLiteral(" …");
    return head;
}
