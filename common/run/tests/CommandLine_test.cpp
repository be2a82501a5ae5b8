/*
 * Tests the shared command-line handling of the programs. AnswerCommandLine takes a
 * CommandLineSpec and the arguments, writes any help, version or error text to the streams it is
 * given, and returns an exit code when the program has to stop there, nothing when it may go on. A
 * sample spec with one switch, one option with a value and at most one argument drives a table of
 * cases whose output is caught in temporary files. Further tests check the usage text, the three
 * version lines and how the database client's version is read and matched against the loaded
 * library.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

#include "db/ClientVersion.h"

namespace {

// "--fast" has no value name, so it is a switch; "--level" takes a value shown as N; at most one
// plain argument is allowed.
CommandLineSpec sampleSpec() {
    CommandLineSpec spec;
    spec.program = QStringLiteral("ovProbe");
    spec.synopsis = QStringLiteral("[--fast] [--level N] <Datei>");
    spec.purpose = QStringLiteral("Prüft etwas.");
    spec.options = {{QStringLiteral("--fast"), QString(), QStringLiteral("schnell")},
                    {QStringLiteral("--level"), QStringLiteral("N"), QStringLiteral("Stufe")}};
    spec.exitCodes = {QStringLiteral("0  gut")};
    spec.maxArguments = 1;
    return spec;
}

// Output of one call, captured from two temporary streams.
struct Answer {
    std::optional<int> code;
    QString out;
    QString err;
};

// Both streams are temporary files: after the call each is rewound, since writing left it at its
// end, read whole, closed and decoded with the local 8-bit codec.
Answer answer(const CommandLineSpec& spec, const QStringList& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Answer a;
    a.code = AnswerCommandLine(spec, args, out, err);
    const auto readBack = [](std::FILE* f) {
        std::rewind(f);
        QByteArray bytes;
        char buffer[4096];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, f)) bytes.append(buffer, qsizetype(n));
        std::fclose(f);
        return QString::fromLocal8Bit(bytes);
    };
    a.out = readBack(out);
    a.err = readBack(err);
    return a;
}

}  // namespace

// No code means the program runs on; help and version give 0 and usage errors 2. "--help" still
// wins behind an unknown option, while after "--" every word, even "--help" or "-a.fdb", is a
// plain argument.
TEST(AnswerCommandLine, Cases) {
    const struct {
        const char* name;
        QStringList args;
        std::optional<int> code;
        const char* outHas;  // empty: nothing written
        const char* errHas;
    } cases[] = {
        {"nothing", {}, std::nullopt, "", ""},
        {"switch and argument", {"--fast", "a.fdb"}, std::nullopt, "", ""},
        {"value apart", {"--level", "3"}, std::nullopt, "", ""},
        {"value joined", {"--level=3", "a.fdb"}, std::nullopt, "", ""},
        {"dash argument after --", {"--", "-a.fdb"}, std::nullopt, "", ""},
        {"help", {"--help"}, 0, "Aufruf: ovProbe [--fast] [--level N] <Datei>", ""},
        {"help behind an unknown option", {"--bogus", "--help"}, 0, "Rückgabewerte:", ""},
        {"version", {"a.fdb", "--version"}, 0, "ovProbe (Orvanto Migration)", ""},
        {"help after -- is an argument", {"--", "--help"}, std::nullopt, "", ""},
        {"unknown option", {"--bogus"}, 2, "", "ovProbe: unbekannte Option \"--bogus\""},
        {"unknown short option", {"-x"}, 2, "", "unbekannte Option \"-x\""},
        {"unknown with value", {"--bogus=1"}, 2, "", "unbekannte Option \"--bogus\""},
        {"missing value", {"--level"}, 2, "", "braucht einen Wert (N)"},
        {"value on a switch", {"--fast=1"}, 2, "", "nimmt keinen Wert"},
        {"too many arguments", {"a.fdb", "b.fdb"}, 2, "", "zu viele Argumente: \"b.fdb\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = answer(sampleSpec(), c.args);
        EXPECT_EQ(a.code, c.code);
        // An empty expectation means the stream must stay empty; each error must also carry the
        // hint pointing to "--help".
        if (*c.outHas)
            EXPECT_TRUE(a.out.contains(QString::fromUtf8(c.outHas))) << a.out.toStdString();
        else
            EXPECT_TRUE(a.out.isEmpty()) << a.out.toStdString();
        if (*c.errHas) {
            EXPECT_TRUE(a.err.contains(QString::fromUtf8(c.errHas))) << a.err.toStdString();
            EXPECT_TRUE(a.err.contains(QStringLiteral("Hilfe: ovProbe --help")));
        } else {
            EXPECT_TRUE(a.err.isEmpty()) << a.err.toStdString();
        }
    }
}

// With maxArguments 0 any argument is an error, with a message of its own rather than "zu viele
// Argumente".
TEST(AnswerCommandLine, ProgramWithoutArguments) {
    CommandLineSpec spec = sampleSpec();
    spec.maxArguments = 0;
    const Answer a = answer(spec, {"/some/folder"});
    EXPECT_EQ(a.code, 2);
    EXPECT_TRUE(a.err.contains(QStringLiteral("erwartet keine Argumente"))) << a.err.toStdString();
}

// The option column is padded to its widest entry: "--level N" has 9 characters plus two spaces,
// so "--fast" (6) gets five spaces to reach column 11. "--help", "--version" and exit code 2
// appear though the spec does not list them.
TEST(UsageText, ListsEveryOptionAndExitCode) {
    const QString usage = UsageText(sampleSpec());
    for (const char* part : {"Prüft etwas.", "--fast     schnell", "--level N  Stufe", "--help", "--version",
                             "0  gut", "2  Aufruf fehlerhaft"}) {
        SCOPED_TRACE(part);
        EXPECT_TRUE(usage.contains(QString::fromUtf8(part))) << usage.toStdString();
    }
}

// Three non-empty lines: the program with the suite version and build, the Qt version in use, and
// the Firebird client version.
TEST(VersionText, NamesSuiteQtAndFirebird) {
    const QStringList lines = VersionText(QStringLiteral("ovProbe")).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ovProbe (Orvanto Migration) 1.")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(", Build ")));
    EXPECT_EQ(lines[1], QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Firebird-Client 3."))) << lines[2].toStdString();
}

// The whole version, as the file name of the loaded library spells it (libfbclient.so.3.0.11),
// not only major and minor.
TEST(VersionText, FirebirdClientIsTheLoadedLibrarysFullVersion) {
    // Called first so that the client library is mapped into the process before its maps are read.
    db::clientVersion();  // the library is loaded now in any case
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    QString library;
    // A mapped file's path starts at the first slash of the line; the last line naming
    // libfbclient.so decides.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.contains("libfbclient.so")) library = QString::fromLocal8Bit(line.mid(at));
    }
    ASSERT_FALSE(library.isEmpty());
    // The canonical path resolves links to the file itself, so libfbclient.so.3.0.11 gives
    // "3.0.11", which must have exactly two dots.
    const QString fileVersion = QFileInfo(library).canonicalFilePath().section(QStringLiteral(".so."), 1);
    ASSERT_EQ(fileVersion.count(u'.'), 2) << library.toStdString();
    // The reported version carries a fourth number after those three, e.g. 3.0.11.33637.
    EXPECT_TRUE(db::clientVersion().startsWith(fileVersion + u'.')) << db::clientVersion().toStdString();
    EXPECT_TRUE(VersionText(QStringLiteral("ovProbe"))
                    .contains(QStringLiteral("\nFirebird-Client ") + fileVersion + u'.'));
}

// As the cases show, major and minor come from the "Firebird x.y" text and the last two numbers
// from the V field: "LI-V6.3.11.33637 Firebird 4.0" gives 4.0.11.33637. Without a V field, or with
// one number short, the result is empty.
TEST(ClientVersion, FromTheLibrarysText) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"LI-V6.3.11.33637 Firebird 3.0", "3.0.11.33637"},
        {"WI-V6.3.7.33374 Firebird 3.0", "3.0.7.33374"},
        {"LI-V6.3.11.33637 Firebird 4.0", "4.0.11.33637"},
        {"Firebird 3.0", ""},
        {"LI-V6.3.11 Firebird 3.0", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(db::clientVersionFromText(QString::fromLatin1(c.text)), QString::fromLatin1(c.want));
    }
}
