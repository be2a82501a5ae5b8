/*
 * Tests how UpdateLog builds its lines and writes them to disk. Each test makes a log from
 * Settings and adds lines with addStamped or addPlain. It then checks lines(), the bytes from
 * encoded(), or the file left by save(). Together they fix the stamp format, the line ending and
 * code page of the file, that saving truncates, and the error text when the file cannot be
 * created.
 */
#include "UpdateLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TestDb.h"

namespace {

// A fixed moment keeps stamped expectations independent of the clock; with default settings it
// prints as 14.11.2019 09:11:12.
const QDateTime kWhen(QDate(2019, 11, 14), QTime(9, 11, 12));

// An unreadable or missing file yields an empty array, so it fails any comparison with expected
// content instead of throwing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(UpdateLog, StampHasNoBlanksAroundTheHyphen) {
    UpdateLog log{Settings()};
    log.addStamped("Zugriff auf die Datenbank wurde hergestellt", kWhen);
    EXPECT_EQ(log.lines(), QStringList({"14.11.2019 09:11:12-Zugriff auf die Datenbank wurde hergestellt"}));
}

TEST(UpdateLog, StampFollowsTheFormatSettings) {
    Settings s;
    // "h" leaves the hour unpadded, so 09 becomes 9 in the expected line, while the date order
    // comes from shortDateFormat.
    s.shortDateFormat = "yyyy-MM-dd";
    s.longTimeFormat = "h:mm:ss";
    UpdateLog log(s);
    log.addStamped("x", kWhen);
    EXPECT_EQ(log.lines(), QStringList({"2019-11-14 9:11:12-x"}));
}

TEST(UpdateLog, FileFormat) {
    const struct {
        const char* name;
        QStringList plain;
        QByteArray want;
    } cases[] = {
        {"every line ends with CR LF", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {"ANSI code page, no byte-order mark", {QStringLiteral("Tür – €")}, "T\xFCr \x96 \x80\r\n"},
        {"missing characters become ?", {QStringLiteral("Zeichen ☃")}, "Zeichen ?\r\n"},
        {"line breaks inside an entry", {"eins\nzwei\r\ndrei\rvier"}, "eins\r\nzwei\r\ndrei\r\nvier\r\n"},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateLog log{Settings()};
        // Each case adds its entries as plain lines; an empty list must encode to no bytes at all,
        // not a lone line end.
        for (const QString& line : c.plain) log.addPlain(line);
        EXPECT_EQ(log.encoded(), c.want);
    }
}

TEST(UpdateLog, SaveReplacesTheFile) {
    testdb::Folder dir;
    const QString path = dir.path("dbupd.log");
    UpdateLog log{Settings()};
    // The first line is longer than the second log's content, so any leftover tail would show if
    // save did not truncate the file.
    log.addPlain("eine sehr lange erste Zeile, länger als alles, was danach kommt");
    log.save(path);
    UpdateLog second{Settings()};
    second.addPlain("kurz");
    second.save(path);
    EXPECT_EQ(readAll(path), QByteArray("kurz\r\n"));
}

TEST(UpdateLog, SaveFailureNamesTheFile) {
    testdb::Folder dir;
    // A directory at the log's path makes creating the file fail.
    QDir().mkpath(dir.path("dbupd.log"));
    UpdateLog log{Settings()};
    log.addPlain("x");
    try {
        log.save(dir.path("dbupd.log"));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The message must carry the full path exactly as it was passed to save.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Datei " + dir.path("dbupd.log") + " kann nicht erstellt werden");
    }
}

}  // namespace
