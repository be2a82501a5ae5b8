// Test support for the updater: a program folder with dbUpd.Ini, Scripts/ and an old
// main database in the application's form, at a chosen structure version.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <functional>

#include "AnsiCodec.h"
#include "TestDb.h"
#include "UpdateView.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace updtest {

// Both configuration generations as the application has them, and one table for the
// update scripts to change.
inline const char* const kNewerConfig[] = {
    "create table SYS_CONFIG (CFG_ID integer not null primary key, CFG_VALUE varchar(255))",
    "create table SYS_USER_CONFIG (USER_ID integer not null, CFG_ID integer not null, CFG_VALUE "
    "varchar(255))",
    "create procedure READ_CONFIG (CFG_ID integer, DEF_VALUE varchar(255)) returns (RETURN_VALUE "
    "varchar(255)) as "
    "begin RETURN_VALUE = null; select CFG_VALUE from SYS_CONFIG where CFG_ID = :CFG_ID into :RETURN_VALUE; "
    "if (RETURN_VALUE is null) then RETURN_VALUE = DEF_VALUE; end",
    "create procedure READ_USER_CONFIG (USER_ID integer, CFG_ID integer, DEF_VALUE varchar(255)) "
    "returns (RETURN_VALUE varchar(255)) as begin RETURN_VALUE = DEF_VALUE; end",
    "create procedure WRITE_CONFIG (CFG_ID integer, CFG_VALUE varchar(255)) as begin "
    "update or insert into SYS_CONFIG (CFG_ID, CFG_VALUE) values (:CFG_ID, :CFG_VALUE) matching (CFG_ID); "
    "end",
    "create procedure WRITE_USER_CONFIG (USER_ID integer, CFG_ID integer, CFG_VALUE varchar(255)) as begin "
    "end",
};
// The older generation keeps integer values in SYS_CFG, read through READ_CFGINTVALUE;
// createDatabase creates these objects for both generations.
inline const char* const kOlderConfig[] = {
    "create table SYS_CFG (CFG_ID integer not null primary key, INT_VALUE integer, STR_VALUE varchar(255))",
    "create procedure READ_CFGINTVALUE (ID integer, DEFVAL integer) returns (INTVAL integer) as "
    "begin INTVAL = null; select INT_VALUE from SYS_CFG where CFG_ID = :ID into :INTVAL; "
    "if (INTVAL is null) then INTVAL = DEFVAL; end",
    "create procedure READ_CFGSTRVALUE (ID integer, DEFVAL varchar(255)) returns (STRVAL varchar(255)) as "
    "begin STRVAL = null; select STR_VALUE from SYS_CFG where CFG_ID = :ID into :STRVAL; "
    "if (STRVAL is null) then STRVAL = DEFVAL; end",
};

enum class Generation { Newer, Older };

// Creates the database; version is the text of entry 10100 (newer) or its number (older).
inline void createDatabase(const QString& path, const QString& version,
                           Generation generation = Generation::Newer) {
    auto c = testdb::connectOld(testdb::createOld(path));
    // The older objects are always created, so a newer-generation database holds both SYS_CFG and
    // SYS_CONFIG.
    for (const char* sql : kOlderConfig) testdb::exec(*c, sql);
    testdb::exec(*c, "create table LAGER (LAGER_NR integer not null primary key, BEZEICHNUNG varchar(80))");
    if (generation == Generation::Newer) {
        for (const char* sql : kNewerConfig) testdb::exec(*c, sql);
        // Inserted as quoted text into a varchar, so a non-number such as "zweihundert" is stored
        // as given.
        testdb::exec(*c, QStringLiteral("insert into SYS_CONFIG values (10100, '%1')").arg(version));
        // 250 in the older table; DemoUpdate checks that the update leaves it as it is.
        testdb::exec(*c, "insert into SYS_CFG values (10100, 250, null)");  // stale
    } else {
        // Inserted unquoted into an integer column, so for the older generation version must be a
        // number.
        testdb::exec(*c, QStringLiteral("insert into SYS_CFG values (10100, %1, null)").arg(version));
    }
}

// Entry 10100 as the database holds it now (newer generation first).
inline QString storedVersion(const QString& path) {
    auto c = testdb::connectOld(path);
    // coalesce turns a missing entry into an empty string instead of null.
    const QVariant v =
        testdb::scalar(*c,
                       "select coalesce((select CFG_VALUE from SYS_CONFIG where CFG_ID = 10100), '') "
                       "from rdb$database");
    return v.toString();
}

inline QString storedOlderVersion(const QString& path) {
    auto c = testdb::connectOld(path);
    return testdb::scalar(*c, "select INT_VALUE from SYS_CFG where CFG_ID = 10100").toString();
}

// Reads column 0 of every row as text in its own transaction, committed after the last row.
inline QStringList columnValues(const QString& path, const QString& sql) {
    auto c = testdb::connectOld(path);
    db::Transaction t(*c);
    db::Query q(*c, &t);
    q.setSql(sql);
    QStringList values;
    for (q.open(); !q.eof(); q.next()) values << q.field(0).asString();
    q.close();
    t.commit();
    return values;
}

// The program folder: dbUpd.Ini, Scripts/, db/ov.fdb.
class UpdateFolder {
public:
    // Root is the temporary m_dir; Scripts/ is created at once so scripts can be written.
    UpdateFolder() { QDir(root()).mkpath(QStringLiteral("Scripts")); }
    // Uses the given path as root instead of the temporary folder, creating it and its Scripts/ if
    // needed.
    explicit UpdateFolder(const QString& rootPath) : m_root(rootPath) {
        QDir().mkpath(m_root + QStringLiteral("/Scripts"));
    }

    // With a trailing "/".
    QString root() const { return (m_root.isEmpty() ? m_dir.path() : m_root) + u'/'; }
    QString path(const QString& relative) const { return root() + relative; }
    QString database() const { return path(QStringLiteral("db/ov.fdb")); }

    void write(const QString& relative, const QByteArray& content) const {
        // Creates the parent folders first, so a relative path such as "db/ov.fdb" can be written
        // into a new folder.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile f(path(relative));
        // Any failure to open throws, so a test never goes on with a file it did not write.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write test file");
        f.write(content);
    }
    void writeIni(const QByteArray& content) const { write(QStringLiteral("dbUpd.Ini"), content); }
    void writeScript(const QString& name, const QByteArray& content) const {
        write(QStringLiteral("Scripts/") + name, content);
    }
    void createDatabase(const QString& version, Generation generation = Generation::Newer) const {
        QDir().mkpath(path(QStringLiteral("db")));
        updtest::createDatabase(database(), version, generation);
    }

    bool hasLog() const { return QFile::exists(path(QStringLiteral("dbupd.log"))); }
    // dbupd.log decoded from Windows-1252; every line must end in CR LF.
    QStringList logFile() const {
        QFile f(path(QStringLiteral("dbupd.log")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n")) << "log does not end with CR LF";
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "log starts with a byte-order mark";
        // The piece after the final "\n" is empty and dropped: "a\r\nb\r\n" splits into "a\r",
        // "b\r", "" and gives two lines; an empty file gives none.
        QList<QByteArray> raw = bytes.split('\n');
        raw.removeLast();
        QStringList lines;
        const AnsiCodec codec(QStringLiteral("WINDOWS-1252"));
        for (QByteArray line : raw) {
            EXPECT_TRUE(line.endsWith('\r')) << "line without CR: " << line.toStdString();
            // Removes the CR that ended the line.
            line.chop(1);
            EXPECT_FALSE(line.contains('\r')) << "stray CR: " << line.toStdString();
            // Each line is decoded from Windows-1252, the code page the log is written in.
            lines << codec.decode(line);
        }
        return lines;
    }

private:
    testdb::Folder m_dir;
    // Empty unless the path constructor was used; root() then falls back to m_dir.
    QString m_root;
};

// The standard settings of the tests: 292 can be updated to 294.
inline const QByteArray kIni =
    "[COMMON]\r\nVERSION=294\r\nMIN_VERSION=290\r\n[SCRIPT]\r\n292=upd292.sql\r\n293=upd293.sql\r\n";

// Raises the version to 293 with WRITE_CONFIG after one insert whose name holds a Windows-1252
// byte.
inline const QByteArray kScript292 =
    "/* 292 -> 293 */\r\n"
    "INSERT INTO LAGER VALUES (1, 'T\xFCr vorne links');\r\n"
    "EXECUTE PROCEDURE WRITE_CONFIG(10100, '293');\r\n";
// SET TERM switches the terminator to "^" so the procedure body's semicolons stay inside one
// statement, then switches back before the insert and the write of 294.
inline const QByteArray kScript293 =
    "SET TERM ^ ;\r\n"
    "CREATE PROCEDURE LAGER_ANZAHL RETURNS (ANZAHL INTEGER) AS\r\n"
    "BEGIN\r\n"
    "  SELECT COUNT(*) FROM LAGER INTO :ANZAHL;\r\n"
    "  SUSPEND;\r\n"
    "END^\r\n"
    "SET TERM ; ^\r\n"
    "INSERT INTO LAGER VALUES (2, 'Haube');\r\n"
    "EXECUTE PROCEDURE WRITE_CONFIG(10100, '294');\r\n";

// Records what the logic asks of its window.
struct FakeView : UpdateView {
    void AddToList(const QString& text) override { rows << text; }
    // Counts each call and runs onProcess, which lets a test act while the run is in progress.
    void ProcessMessages() override {
        ++processed;
        if (onProcess) onProcess();
    }
    // Only counts close requests; the view stays usable for later checks.
    void CloseWindow() override { ++closed; }

    QStringList rows;
    int processed = 0;
    int closed = 0;
    std::function<void()> onProcess;
};

// The text after the stamp "dd.MM.yyyy HH:mm:ss-".
inline QString unstamped(const QString& line) {
    // Compiled once for all calls.
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d-"));
    const auto m = stamp.match(line);
    // A line without a stamp gets "<no stamp> " in front, so comparisons with expected texts fail
    // visibly instead of matching.
    return m.hasMatch() ? line.mid(m.capturedLength()) : QStringLiteral("<no stamp> ") + line;
}

inline QStringList unstamped(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines) out << unstamped(l);
    return out;
}

}  // namespace updtest
