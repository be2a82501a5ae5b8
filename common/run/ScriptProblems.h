// While it lives, a rehearsal lists every statement of the script runner that fails (the
// script, its line, the statement's beginning and the engine's words) and lets the script
// go on with the next statement; the runner's own handler still logs it. Without a problem
// list (a real run) it changes nothing.
#pragma once

#include <QString>
#include <functional>

#include "ScriptRunner.h"

class ProblemList;

class ScriptProblems final {
public:
    // explain: more words on a failed statement (the orphan rows of a foreign key), or empty.
    ScriptProblems(ScriptRunner& runner, ProblemList* problems, QString section, QString source,
                   std::function<QString(const QString& statement)> explain = {});
    ScriptProblems(const ScriptProblems&) = delete;
    ScriptProblems& operator=(const ScriptProblems&) = delete;
    ~ScriptProblems();

    // The first words of a statement, on one line.
    static QString Head(const QString& statement);

private:
    ScriptRunner& m_runner;
    decltype(ScriptRunner::onError) m_onError;
    bool m_installed = false;
};
