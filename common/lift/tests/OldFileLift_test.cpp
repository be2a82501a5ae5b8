// Genuine old files lifted through the page reader: every file the reader reads becomes a
// Firebird 3 database whose tables hold the committed rows the manifest counts, and the ODS
// 10.0 file equals the engine's restore of its own backup of July 2000, row for row.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <cstring>
#include <map>

#include "Lift.h"
#include "OldDatabase.h"
#include "OldFileSource.h"
#include "RawRows.h"
#include "TestDb.h"

namespace {

QString genuine(const QString& name) {
    return qEnvironmentVariable("OV_SOURCE_DIR") + QStringLiteral("/tests/old-databases/") + name;
}

std::vector<QStringList> tsv(const QString& name) {
    QFile f(genuine(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    std::vector<QStringList> rows;
    QTextStream in(&f);
    in.readLine();  // header
    while (!in.atEnd()) rows.push_back(in.readLine().split(QLatin1Char('\t')));
    return rows;
}

QStringList sorted(db::Connection& c, const QString& sql) {
    QStringList lines = rawrows::rows(c, sql);
    lines.sort();
    return lines;
}

std::string lift(const QString& old, const QString& target) {
    try {
        const OldDatabase database(old.toStdString());
        lift::OldFileSource source(database);
        lift::Lift(source, target).run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// What the lift cannot carry yet, by file: the German message must say so, and nothing is
// left behind. Every other file the reader reads must lift with the rows it counts.
const std::map<QString, const char*> kRefused = {
    // array columns (the stream writes no slices)
    {QStringLiteral("fdb_2__fbtest20.fdb"), "Arrays werden nicht"},
    {QStringLiteral("Exemplo-Livro-Firemonkey__EMPLOYEE.GDB"), "Arrays werden nicht"},
    {QStringLiteral("fdb__fbtest25.fdb"), "Arrays werden nicht"},
    {QStringLiteral("rfirebird__employee.fdb"), "Arrays werden nicht"},
    // UNICODE_FSS columns and descriptions holding bytes that are no UTF-8: the restore
    // refuses them unless told which character set they really are
    {QStringLiteral("CORE-302__OFI2.FDB"), "UNICODE_FSS sind kein gültiges UTF-8"},
    {QStringLiteral("CORE-415__FB152ERROR.FDB"), "Katalog der alten Datenbank enthalten Zeichen"},
};

TEST(OldFileLift, EveryReadableFileLiftsWithItsCommittedRows) {
    std::map<QString, std::map<QString, long long>> counts;
    for (const QStringList& r : tsv(QStringLiteral("COUNTS.tsv")))
        if (r.size() >= 3) counts[r[0]][r[1]] = r[2].toLongLong();
    int lifted = 0;
    for (const QStringList& m : tsv(QStringLiteral("MANIFEST.tsv"))) {
        if (m.size() < 10 || !m[9].startsWith(QLatin1String("read"))) continue;
        SCOPED_TRACE(m[0].toStdString());
        testdb::Folder folder;
        const QString target = folder.path(QStringLiteral("lifted.fdb"));
        const std::string failure = lift(genuine(m[0]), target);
        if (const auto refused = kRefused.find(m[0]); refused != kRefused.end()) {
            EXPECT_NE(failure.find("konnte nicht aufgebaut werden"), std::string::npos) << failure;
            EXPECT_NE(failure.find(refused->second), std::string::npos) << failure;
            EXPECT_FALSE(QFile::exists(target));
            continue;
        }
        ASSERT_EQ(failure, "");
        ++lifted;
        auto c = rawrows::connect(target);
        for (const auto& [table, want] : counts[m[0]]) {
            SCOPED_TRACE(table.toStdString());
            EXPECT_EQ(
                testdb::scalar(*c, QStringLiteral("select count(*) from \"%1\"").arg(table)).toLongLong(),
                want);
        }
    }
    EXPECT_GE(lifted, 2);
}

TEST(OldFileLift, Ods10FileEqualsTheRestoreOfItsOwnBackup) {
    testdb::Folder folder;
    const QString lifted = folder.path(QStringLiteral("lifted.fdb"));
    ASSERT_EQ(lift(genuine(QStringLiteral("archived-cvs-interbase__msg.gdb")), lifted), "");
    const QString restored = folder.path(QStringLiteral("restored.fdb"));
    QProcess gbak;
    gbak.start(QStringLiteral("gbak"),
               {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                genuine(QStringLiteral("archived-cvs-interbase__msg.gbak")), restored});
    ASSERT_TRUE(gbak.waitForFinished(300000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();

    auto a = rawrows::connect(lifted);
    auto b = rawrows::connect(restored);
    const QString tables = QStringLiteral(
        "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 and "
        "rdb$view_blr is null order by 1");
    const QStringList names = sorted(*a, tables);
    ASSERT_EQ(names, sorted(*b, tables));
    for (const QString& hexName : names) {
        const QString table = QString::fromLatin1(QByteArray::fromHex(hexName.toLatin1()));
        SCOPED_TRACE(table.toStdString());
        const QString sql = QStringLiteral("select * from \"%1\"").arg(table);
        EXPECT_EQ(sorted(*a, sql), sorted(*b, sql));
    }
}

}  // namespace
