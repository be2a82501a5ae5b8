// What every program of the suite answers on its command line before it does any work:
// --help (usage in German), --version (suite, build, Qt and Firebird client), and a short
// error with exit code 2 for an option it does not know. The programs' own options are
// described here only so that the answers can list them; what they do stays with each
// program.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

struct CommandLineOption {
    QString name;         // "--images"
    QString valueName;    // "all|3|6|12"; empty for a switch
    QString description;  // one German line
};

struct CommandLineSpec {
    QString program;                   // "ovMigStart"
    QString synopsis;                  // what follows the program name in the usage line
    QString purpose;                   // German paragraph: what the program does
    QList<CommandLineOption> options;  // without --help and --version, which every program has
    QStringList exitCodes;             // German lines "0  ..."
    int maxArguments = 0;              // arguments that are no options (the updater takes one path)
};

// The exit code of a command line that the program must not act on.
inline constexpr int kCommandLineError = 2;

// Answers --help and --version and refuses what the program does not know. Returns the
// exit code to end with when the command line has been answered (0 for help and version,
// kCommandLineError for an error), nothing when the program is to run. Writes to out and
// err.
std::optional<int> AnswerCommandLine(const CommandLineSpec& spec, const QStringList& arguments,
                                     std::FILE* out = stdout, std::FILE* err = stderr);

// The arguments after the program name, as the system passed them.
QStringList ArgumentsOf(int argc, char* argv[]);

// For a program with a window: true when one can be shown; otherwise says so on err, with
// withoutWindow (a German line) as the way to go on, and returns false. Qt itself would
// abort with a text about platform plugins.
bool CheckGraphicalSession(const QString& program, const QString& withoutWindow, std::FILE* err = stderr);

// The usage text of spec, as --help prints it.
QString UsageText(const CommandLineSpec& spec);
// The version lines, as --version prints them.
QString VersionText(const QString& program);
