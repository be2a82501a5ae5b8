/*
 * Runs the ovmapc binary as a child process. The tests cover compile-print-compile round trips on
 * a small text and on the demo mapping, how a compiled file loads, the file order kept by print,
 * and exit code 1 with a message for each failure. expectRoundTrip chains the three runs in a
 * temporary folder and compares the two .dat files byte for byte.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "MappingTable.h"
#include "MemTableFile.h"

namespace {

// exitCode stays -1 when the process does not finish or crashes.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// OV_BIN_DIR when set, else the bin folder beside this test's folder in the build tree.
QString binDir() {
    const QString fromEnv = qEnvironmentVariable("OV_BIN_DIR");
    if (!fromEnv.isEmpty()) return fromEnv;
    // Uses the Linux /proc link to the running test, e.g. build/tests/test gives build/tests, then
    // build, then build/bin.
    QDir dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).dir();
    dir.cdUp();
    return dir.filePath(QStringLiteral("bin"));
}

ToolRun ovmapc(const QStringList& args) {
    QProcess process;
    process.start(QDir(binDir()).filePath(QStringLiteral("ovmapc")), args);
    ToolRun run;
    // A wait of -1 has no time limit.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, which the round trip's non-empty check then
    // rejects.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed ASSERT here returns only from writeFile; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// compile(text) -> dat1, print(dat1) -> text2, compile(text2) -> dat2 == dat1.
void expectRoundTrip(const QString& textPath, const QTemporaryDir& dir) {
    const QString dat1 = dir.filePath(QStringLiteral("1.dat"));
    const QString txt2 = dir.filePath(QStringLiteral("2.txt"));
    const QString dat2 = dir.filePath(QStringLiteral("2.dat"));
    const ToolRun compiled = ovmapc({QStringLiteral("compile"), textPath, dat1});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err.toStdString();
    const ToolRun printed = ovmapc({QStringLiteral("print"), dat1});
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    writeFile(txt2, printed.out);
    ASSERT_EQ(ovmapc({QStringLiteral("compile"), txt2, dat2}).exitCode, 0);
    const QByteArray first = readFile(dat1);
    EXPECT_FALSE(first.isEmpty());
    // Compared as hex strings so a failure shows the differing bytes readably.
    EXPECT_EQ(readFile(dat2).toHex().toStdString(), first.toHex().toStdString());
}

}  // namespace

TEST(Ovmapc, CompiledFileLoadsAndRoundTrips) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("mapping.txt"));
    // Table b comes before a; "Bé" needs the code page, and " Z=W" checks that a leading blank
    // survives. The blank line before [a] is dropped.
    writeFile(text,
              QStringLiteral("# Test\n[b]\ndst=B2\nlabel=Bé\nmap:\nX=Y\n Z=W\n\n[a]\ndst=A2\nlabel=A\nid=7\n")
                  .toUtf8());
    expectRoundTrip(text, dir);

    // After MappingTable::loadFile, a comes first although b comes first in the text, while print
    // keeps the file order, as the next test shows.
    MemTable table = MappingTable::create();
    MappingTable::loadFile(dir.filePath(QStringLiteral("1.dat")), table, QLocale(QLocale::German),
                           AnsiCodec(QStringLiteral("WINDOWS-1252")));
    ASSERT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.value(MappingTable::SrcTableName), QVariant(QStringLiteral("a")));
    EXPECT_EQ(table.value(MappingTable::TableId), QVariant(7));
    table.next();
    EXPECT_EQ(table.value(MappingTable::ProgressLabel), QVariant(QStringLiteral("Bé")));
    // splitLines gives the map lines back with the leading blank and without the dropped blank
    // line.
    EXPECT_EQ(MappingTable::splitLines(table.value(MappingTable::FieldMappings).toString()),
              (QStringList{"X=Y", " Z=W"}));
}

TEST(Ovmapc, PrintKeepsFileOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("m.txt"));
    const QString dat = dir.filePath(QStringLiteral("m.dat"));
    writeFile(text, "[Z]\ndst=Z\nlabel=Z\n[A]\ndst=A\nlabel=A\n");
    ASSERT_EQ(ovmapc({QStringLiteral("compile"), text, dat}).exitCode, 0);
    const ToolRun printed = ovmapc({QStringLiteral("print"), dat});
    ASSERT_EQ(printed.exitCode, 0);
    // The print order must follow the compiled file, where [Z] was written first.
    EXPECT_LT(printed.out.indexOf("[Z]"), printed.out.indexOf("[A]"));
}

TEST(Ovmapc, DemoMappingRoundTrips) {
    const QString sourceDir = qEnvironmentVariable("OV_SOURCE_DIR");
    // Skipped, not failed, when the source folder is not given.
    if (sourceDir.isEmpty()) GTEST_SKIP() << "OV_SOURCE_DIR nicht gesetzt";
    const QString demo = QDir(sourceDir).filePath(QStringLiteral("demo/mapping.txt"));
    ASSERT_TRUE(QFile::exists(demo)) << demo.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    expectRoundTrip(demo, dir);
}

TEST(Ovmapc, ErrorsExitWithOneAndAMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    writeFile(bad, "[A]\nlabel=ohne Ziel\n");
    const QString notUtf8 = dir.filePath(QStringLiteral("latin1.txt"));
    writeFile(notUtf8,
              "[A]\ndst=B\nlabel=Gr\xf6\xdf"
              "e\n");
    // A file the text form cannot reproduce: a store list.
    MemTable store({{QStringLiteral("LAGER_NR"), MemFieldType::Int32, 4}});
    store.open();
    store.append({5});
    const QString storeDat = dir.filePath(QStringLiteral("store.dat"));
    MemTableFile::saveFile(store, storeDat, AnsiCodec(QStringLiteral("WINDOWS-1252")));

    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"no arguments", {}},
        {"unknown command", {"link", "a", "b"}},
        {"missing input", {"compile", dir.filePath("fehlt.txt"), dir.filePath("x.dat")}},
        {"bad text", {"compile", bad, dir.filePath("x.dat")}},
        {"not utf-8", {"compile", notUtf8, dir.filePath("x.dat")}},
        {"missing dat", {"print", dir.filePath("fehlt.dat")}},
        {"not a mapping", {"print", storeDat}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = ovmapc(c.args);
        EXPECT_EQ(run.exitCode, 1);
        // Every failure must say something on stderr, not just exit with 1.
        EXPECT_FALSE(run.err.trimmed().isEmpty());
    }
    // None of the failing compiles may have produced the output file.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.dat")));
}
