/*
 * Parses and answers the part of each suite program's command line that all of them share.
 * AnswerCommandLine first looks for --help or --version before any "--" and prints UsageText or
 * VersionText. Otherwise it walks every argument, counts positional ones against spec.maxArguments
 * and checks each option against spec.options, refusing the first problem with kCommandLineError.
 * It only validates: the program reads the values and arguments itself afterwards.
 */
#include "CommandLine.h"

#include <QtGlobal>

#include "BuildInfo.h"
#include "Platform.h"
#include "db/ClientVersion.h"

namespace {

// --help and --version are appended to every usage text rather than taken from spec.options, so
// find never sees them; "--help=x", which the exact match in AnswerCommandLine misses, is refused
// as unknown option "--help".
const CommandLineOption kHelp{QStringLiteral("--help"), QString(),
                              QStringLiteral("zeigt diese Hilfe und beendet das Programm")};
const CommandLineOption kVersion{QStringLiteral("--version"), QString(),
                                 QStringLiteral("zeigt Version und Build und beendet das Programm")};

void write(std::FILE* stream, const QString& text) {
    // Converted to the locale's encoding and flushed at once, so texts on out and err keep their
    // order when both go to one terminal.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

const CommandLineOption* find(const CommandLineSpec& spec, const QString& name) {
    for (const CommandLineOption& option : spec.options)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

QStringList ArgumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    // Starts at 1 because argv[0] is the program name.
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

bool CheckGraphicalSession(const QString& program, const QString& withoutWindow, std::FILE* err) {
    if (Platform::graphicalSessionAvailable()) return true;
    write(err,
          QStringLiteral("%1: Für das Fenster ist eine grafische Sitzung nötig (DISPLAY ist nicht gesetzt "
                         "oder nicht erreichbar).\n%2\n")
              .arg(program, withoutWindow));
    return false;
}

QString UsageText(const CommandLineSpec& spec) {
    QString text = QStringLiteral("Aufruf: %1\n\n%2\n\nOptionen:\n")
                       .arg((spec.program + u' ' + spec.synopsis).trimmed(), spec.purpose);
    QList<CommandLineOption> options = spec.options;
    options << kHelp << kVersion;
    // Two passes: the first finds the widest option head, the second pads every head to it so the
    // descriptions line up; heads "--help" (6) and "--images all|3|6|12" (19) give width 19.
    qsizetype width = 0;
    QStringList heads;
    for (const CommandLineOption& option : options) {
        heads << (option.valueName.isEmpty() ? option.name : option.name + u' ' + option.valueName);
        width = qMax(width, heads.last().size());
    }
    for (qsizetype i = 0; i < options.size(); ++i)
        text += QStringLiteral("  %1  %2\n").arg(heads[i].leftJustified(width), options[i].description);
    text += QStringLiteral("\nRückgabewerte:\n");
    for (const QString& line : spec.exitCodes) text += QStringLiteral("  %1\n").arg(line);
    // The command-line error code is listed for every program, after its own exit codes.
    text += QStringLiteral("  %1  Aufruf fehlerhaft (unbekannte Option, fehlender Wert)\n")
                .arg(kCommandLineError);
    return text;
}

QString VersionText(const QString& program) {
    return QStringLiteral("%1 (Orvanto Migration) %2, Build %3\nQt %4\nFirebird-Client %5\n")
        .arg(program, QString::fromLatin1(BuildInfo::kVersion), QString::fromLatin1(BuildInfo::kBuild),
             QString::fromLatin1(qVersion()), db::clientVersion());
}

std::optional<int> AnswerCommandLine(const CommandLineSpec& spec, const QStringList& arguments,
                                     std::FILE* out, std::FILE* err) {
    // Help and version win wherever they stand: asking must never start any work.
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    // Only arguments before a "--" count here, so "prog -- --help" runs the program instead of
    // printing help.
    const QStringList options = end < 0 ? arguments : arguments.first(end);
    // Help is checked before version: with both present, the usage text is printed.
    if (options.contains(kHelp.name)) {
        write(out, UsageText(spec));
        return 0;
    }
    if (options.contains(kVersion.name)) {
        write(out, VersionText(spec.program));
        return 0;
    }
    // Each refusal prints the reason and a pointer to --help on err and ends the walk at the first
    // problem.
    const auto refuse = [&](const QString& reason) {
        write(err, QStringLiteral("%1: %2\nHilfe: %1 --help\n").arg(spec.program, reason));
        return kCommandLineError;
    };
    int positional = 0;
    bool onlyArguments = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!onlyArguments && arg == QStringLiteral("--")) {
            onlyArguments = true;
            continue;
        }
        // Positional: everything after "--", anything not starting with '-', and a lone "-".
        if (onlyArguments || !arg.startsWith(u'-') || arg == QStringLiteral("-")) {
            // Incremented before the comparison, so with maxArguments 1 the second positional is
            // the one named; with 0 the very first one is refused with the "no arguments" text.
            if (++positional > spec.maxArguments)
                return refuse(spec.maxArguments == 0
                                  ? QStringLiteral("erwartet keine Argumente, erhalten: \"%1\"").arg(arg)
                                  : QStringLiteral("zu viele Argumente: \"%1\"").arg(arg));
            continue;
        }
        // "--images=3" splits at '=' into the name "--images" and an inline value; "--images"
        // alone takes the next argument as its value.
        const qsizetype equals = arg.indexOf(u'=');
        const QString name = equals < 0 ? arg : arg.left(equals);
        const CommandLineOption* option = find(spec, name);
        if (!option) return refuse(QStringLiteral("unbekannte Option \"%1\"").arg(name));
        if (option->valueName.isEmpty()) {
            if (equals >= 0) return refuse(QStringLiteral("die Option %1 nimmt keinen Wert").arg(name));
        } else if (equals < 0) {
            // A value option at the end has nothing to take: for ["--images"], i is 0 and i + 1 >=
            // 1, so it is refused.
            if (i + 1 >= arguments.size())
                return refuse(
                    QStringLiteral("die Option %1 braucht einen Wert (%2)").arg(name, option->valueName));
            // Skips the value so it is not checked as an option or counted as positional, even
            // when it starts with '-'.
            ++i;
        }
    }
    // No answer: the program goes on to run.
    return std::nullopt;
}
