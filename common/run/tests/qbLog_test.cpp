/*
 * Tests the log file class and the platform helpers behind its system block, each log test in its
 * own temporary folder with default Settings. Each test opens a TqbLogFile on a path, writes
 * through AddInfo, AddHeader, AddLine or AddSysInfo, and then reads back the raw bytes. Lines end
 * in "\r\n", text is stored in the ANSI code page, and opening a log empties it. The tests also
 * check that an open log locks out a second opener until it is closed or its process dies, and
 * that creation and write failures throw std::runtime_error.
 */
#include "qbLog.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <stdexcept>

#include "Platform.h"
#include "Settings.h"

namespace {

// The rule line of 80 dashes that AddHeader and AddSysInfo write above and below their titles.
const QByteArray kRule(80, '-');

// A file that cannot be opened yields a marker instead of an empty array, so it never passes for
// the empty log that several tests expect.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT_* needs a void function, and a failure here returns only from this helper.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString helperProgram() {
    // The helper program is expected next to the test executable; LiveValues checks that it is
    // there.
    return QDir(Platform::executableFolder()).filePath(QStringLiteral("ovcommon_test_helper"));
}

// Returns the message of the std::runtime_error thrown while opening the log, or an empty string
// when opening succeeds. A log that does open is closed again when the try block ends.
std::string createError(const QString& path) {
    try {
        TqbLogFile log(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

class LogFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Every test starts with default Settings, so the date and time formats of one test do not
        // reach the next.
        Settings::setCurrent(Settings{});
    }
    void TearDown() override { Settings::setCurrent(Settings{}); }

    QString path(const char* name = "ovData.log") const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

// Checks "<date> - <time> <text>\r\n" and that the stamp lies between before and after.
void expectStampedLine(const QByteArray& line, const QByteArray& text, const QDateTime& before,
                       const QDateTime& after) {
    ASSERT_TRUE(line.endsWith(" " + text + "\r\n")) << line.toStdString();
    // The 3 bytes are the blank before the text and the "\r\n". Example: a 25-byte line with the
    // text "x" leaves a 21-byte stamp.
    const QByteArray stamp = line.left(line.size() - text.size() - 3);
    // Two bytes each for day, month, hour, minute and second, four for the year, plus the
    // separators: 10 + 3 + 8 = 21.
    ASSERT_EQ(stamp.size(), 21) << stamp.toStdString();  // dd.MM.yyyy - HH:mm:ss
    EXPECT_EQ(stamp.mid(10, 3), QByteArray(" - "));
    const QDateTime logged = QDateTime(QDate::fromString(QString::fromLatin1(stamp.left(10)), u"dd.MM.yyyy"),
                                       QTime::fromString(QString::fromLatin1(stamp.mid(13)), u"HH:mm:ss"));
    ASSERT_TRUE(logged.isValid()) << stamp.toStdString();
    // The stamp has no milliseconds, so before is cut back to its whole second. A start at 750 ms
    // past the second is moved back 750 ms, so a line logged in that same second still passes.
    EXPECT_GE(logged, before.addMSecs(-before.time().msec()));
    EXPECT_LE(logged, after);
}

}  // namespace

TEST_F(LogFileTest, CreatesEmptyFile) {
    TqbLogFile log(path());
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(readAll(path()), QByteArray());
}

TEST_F(LogFileTest, SecondRunEmptiesFile) {
    // The left-over line stands for an earlier run; opening must remove it.
    writeFile(path(), "Zeile des vorigen Laufs\r\n");
    {
        TqbLogFile log(path());
        EXPECT_EQ(readAll(path()), QByteArray());
        log.AddInfo(QStringLiteral("erster Lauf"));
    }
    {
        TqbLogFile log(path());
        log.AddInfo(QStringLiteral("zweiter Lauf"));
    }
    // The first run's line is gone as well, so every open empties the file.
    EXPECT_EQ(readAll(path()), QByteArray("zweiter Lauf\r\n"));
}

TEST_F(LogFileTest, AddInfoWritesTextUnchanged) {
    const struct {
        const char* name;
        QString text;
        QByteArray want;
    } cases[] = {
        {"plain", QStringLiteral("SELECT * FROM ARTIKEL"), "SELECT * FROM ARTIKEL\r\n"},
        {"empty", QString(), "\r\n"},
        {"percent signs stay", QStringLiteral("100 % von %1 %s"), "100 % von %1 %s\r\n"},
        {"embedded line breaks", QStringLiteral("eins\ndrei\r\nvier"), "eins\ndrei\r\nvier\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each case opens the log again, which empties it, so one case's output cannot leak
            // into the next.
            TqbLogFile log(path());
            log.AddInfo(c.text);
        }
        EXPECT_EQ(readAll(path()), c.want);
    }
}

TEST_F(LogFileTest, HeaderIsTextBetweenTwoRules) {
    const struct {
        const char* name;
        QString text;
        QByteArray middle;
    } cases[] = {
        {"start text", QStringLiteral("Migration der Orvanto Bilderdatenbank gestartet"),
         "Migration der Orvanto Bilderdatenbank gestartet"},
        {"empty text", QString(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TqbLogFile log(path());
            log.AddHeader(c.text);
        }
        // An empty title still has a line of its own between the rules.
        EXPECT_EQ(readAll(path()), kRule + "\r\n" + c.middle + "\r\n" + kRule + "\r\n");
    }
}

TEST_F(LogFileTest, LinesKeepTheirOrder) {
    {
        TqbLogFile log(path());
        log.AddHeader(QStringLiteral("Kopf"));
        log.AddInfo(QStringLiteral("eins"));
        log.AddInfo(QStringLiteral("zwei"));
    }
    EXPECT_EQ(readAll(path()), kRule + "\r\nKopf\r\n" + kRule + "\r\neins\r\nzwei\r\n");
}

TEST_F(LogFileTest, AddLineStampsDateAndTime) {
    const struct {
        const char* name;
        QString text;
        QByteArray encoded;
    } cases[] = {
        {"step", QStringLiteral("Tabelle ARTIKEL kopiert"), "Tabelle ARTIKEL kopiert"},
        {"empty text keeps the blank", QString(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime before = QDateTime::currentDateTime();
        {
            TqbLogFile log(path());
            // The empty case expects the blank after the stamp even with no text, since
            // expectStampedLine checks for " " + text + "\r\n".
            log.AddLine(c.text);
        }
        const QDateTime after = QDateTime::currentDateTime();
        expectStampedLine(readAll(path()), c.encoded, before, after);
    }
}

TEST_F(LogFileTest, AddLineUsesConfiguredFormats) {
    Settings iso;
    iso.shortDateFormat = QStringLiteral("yyyy-MM-dd");
    iso.longTimeFormat = QStringLiteral("hh.mm.ss");
    // The formats must be in effect before the log is opened and before the line is written.
    Settings::setCurrent(iso);
    {
        TqbLogFile log(path());
        log.AddLine(QStringLiteral("x"));
    }
    const QString line = QString::fromLatin1(readAll(path()));
    // The date follows shortDateFormat and the time follows longTimeFormat, with " - " between
    // them as in the default stamp.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d - \\d\\d\\.\\d\\d\\.\\d\\d x\\r\\n$"))
            .match(line)
            .hasMatch())
        << line.toStdString();
}

TEST_F(LogFileTest, TextInAnsiCodePage) {
    {
        TqbLogFile log(path());
        // The expected bytes below are the ANSI code page form of these strings, and the header's
        // title goes through the same conversion.
        log.AddInfo(QString::fromUtf8("Datensätze übertragen: Größe 5 €"));
        log.AddInfo(QString::fromUtf8("Łódź"));
        log.AddHeader(QString::fromUtf8("Prüfung"));
    }
    EXPECT_EQ(readAll(path()), QByteArray("Datens\xE4tze \xFC"
                                          "bertragen: Gr\xF6\xDF"
                                          "e 5 \x80\r\n"
                                          "?\xF3"
                                          "d?\r\n") +
                                   kRule + "\r\nPr\xFC" + "fung\r\n" + kRule + "\r\n");
}

TEST_F(LogFileTest, SysInfoBlock) {
    {
        TqbLogFile log(path());
        log.AddSysInfo();
    }
    const QList<QByteArray> lines = readAll(path()).split('\n');
    // Splitting on '\n' leaves the '\r' at the end of each part and one empty part after the final
    // line end.
    ASSERT_EQ(lines.size(), 6);  // five lines and the empty rest after the last line end
    EXPECT_EQ(lines[0], kRule + "\r");
    EXPECT_EQ(lines[1], QByteArray("Systeminformationen\r"));
    EXPECT_EQ(lines[2], kRule + "\r");
    const QString osName = Platform::operatingSystemName();
    EXPECT_FALSE(osName.isEmpty());
    // The labels are padded to the same width, so each value begins at byte 18.
    EXPECT_EQ(lines[3], "Betriebssystem  : " + osName.toLatin1() + "\r");
    ASSERT_TRUE(lines[4].startsWith("Freier Speicher : ")) << lines[4].toStdString();
    ASSERT_TRUE(lines[4].endsWith('\r'));
    // The number of bytes and nothing after it.
    const QByteArray number = lines[4].mid(18).chopped(1);
    bool ok = false;
    const qint64 bytes = number.toLongLong(&ok);
    EXPECT_GT(bytes, 0);
    EXPECT_TRUE(ok) << number.toStdString();
    // Comparing with the number printed again rules out padding, leading zeros and any unit after
    // it.
    EXPECT_EQ(number, QByteArray::number(bytes));
    EXPECT_TRUE(lines[5].isEmpty());
}

TEST_F(LogFileTest, LinesAfterSaveLogStillWritten) {
    TqbLogFile log(path());
    log.AddInfo(QStringLiteral("vorher"));
    // SaveLog leaves the log open, so later lines are still added to the same file and are not cut
    // off.
    log.SaveLog();
    EXPECT_EQ(readAll(path()), QByteArray("vorher\r\n"));
    log.AddInfo(QStringLiteral("danach"));
    log.SaveLog();
    EXPECT_EQ(readAll(path()), QByteArray("vorher\r\ndanach\r\n"));
}

TEST_F(LogFileTest, EveryLineReachesTheFileAtOnce) {
    TqbLogFile log(path());
    log.AddLine(QStringLiteral("Schritt 1"));
    // The file is read while the log is still open and without SaveLog, so each call must have
    // reached the file already.
    EXPECT_TRUE(readAll(path()).endsWith(" Schritt 1\r\n"));
    log.AddSysInfo();
    EXPECT_TRUE(readAll(path()).contains("Freier Speicher : "));
}

TEST_F(LogFileTest, CreateFailureNamesPathAndSystemError) {
    // The folder "fehlt" does not exist inside the temporary folder, so creating the file fails
    // with ENOENT.
    const QString missing = m_dir.filePath(QStringLiteral("fehlt/ovData.log"));
    const std::string message = createError(missing);
    EXPECT_NE(message.find(missing.toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find("kann nicht erstellt werden"), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOENT)), std::string::npos) << message;
}

TEST_F(LogFileTest, LogInUseCannotBeOpenedAgain) {
    auto first = std::make_unique<TqbLogFile>(path());
    first->AddInfo(QStringLiteral("erster"));

    // A second open of a log held in the same process fails too, not only one from another
    // process.
    const std::string message = createError(path());
    EXPECT_NE(message.find(path().toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find("anderen Prozess"), std::string::npos) << message;

    // The failed attempt neither emptied nor disturbed the log in use.
    first->AddInfo(QStringLiteral("weiter"));
    // Both lines are there, so the failed open neither emptied the file nor moved the first log's
    // write position.
    EXPECT_EQ(readAll(path()), QByteArray("erster\r\nweiter\r\n"));

    first.reset();
    // Once the first log is destroyed its lock is gone, and opening the log again empties it as
    // usual.
    TqbLogFile second(path());
    EXPECT_EQ(readAll(path()), QByteArray());
}

TEST_F(LogFileTest, WriteErrorThrows) {
    // Opening /dev/full succeeds, but every write to it fails with ENOSPC. The error therefore has
    // to come from AddLine, which shows that the line is written at once.
    TqbLogFile log(QStringLiteral("/dev/full"));
    try {
        log.AddLine(QStringLiteral("x"));
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("/dev/full"), std::string::npos) << message;
        EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
    }
}

TEST_F(LogFileTest, LineWrittenBeforeKillSurvives) {
    QProcess child;
    // The helper is started in "log" mode with the log path and one line of text. It reports
    // "ready" on its standard output once that line is logged.
    child.start(helperProgram(),
                {QStringLiteral("log"), path(), QString::fromUtf8("letzte Zeile: Datensätze")});
    ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
    while (!child.canReadLine()) ASSERT_TRUE(child.waitForReadyRead(30000)) << "helper did not report";
    ASSERT_EQ(child.readLine(), QByteArray("ready\n"));

    // The log of a running program is off limits to another process.
    EXPECT_NE(createError(path()).find("anderen Prozess"), std::string::npos);

    // kill ends the helper without any cleanup of its own, so the line can only be in the file if
    // it was written before the kill.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const QByteArray content = readAll(path());
    // The line carries a stamp and its text converted to the code page, and it is the only line in
    // the file.
    EXPECT_TRUE(content.endsWith(" letzte Zeile: Datens\xE4tze\r\n")) << content.toStdString();
    EXPECT_EQ(content.count('\n'), 1);

    // The lock died with its process.
    TqbLogFile next(path());
    EXPECT_EQ(readAll(path()), QByteArray());
}

TEST(PlatformSysInfo, PrettyNameFromOsRelease) {
    const struct {
        const char* name;
        QByteArray contents;
        QString want;
    } cases[] = {
        {"double quotes",
         "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         QStringLiteral("Debian GNU/Linux 12 (bookworm)")},
        {"single quotes", "PRETTY_NAME='Alpine Linux v3.19'\n", QStringLiteral("Alpine Linux v3.19")},
        {"unquoted", "ID=arch\nPRETTY_NAME=Arch\n", QStringLiteral("Arch")},
        {"escaped quote", "PRETTY_NAME=\"Mein \\\"Linux\\\"\"\n", QStringLiteral("Mein \"Linux\"")},
        {"utf-8",
         "PRETTY_NAME=\"Gr\xC3\xBC"
         "nes Linux\"\n",
         QString::fromUtf8("Grünes Linux")},
        {"similar key is not it", "PRETTY_NAME_X=\"a\"\n", QString()},
        {"missing", "NAME=Debian\n", QString()},
        {"empty file", QByteArray(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Quotes are removed, escaped quotes kept, and UTF-8 decoded. Only the exact key
        // PRETTY_NAME counts, and when it is missing the result is a null QString.
        EXPECT_EQ(Platform::prettyNameFromOsRelease(c.contents), c.want);
    }
}

TEST(PlatformSysInfo, MemAvailableInBytes) {
    const struct {
        const char* name;
        QByteArray contents;
        qint64 want;
    } cases[] = {
        {"typical", "MemTotal:       16303128 kB\nMemFree:  1000 kB\nMemAvailable:    2048 kB\n",
         2048 * 1024LL},
        // More than 4 GiB must not wrap around in 32 bits.
        {"above 4 GiB", "MemAvailable:   8388608 kB\n", 8589934592LL},
        {"far above 4 GiB", "MemAvailable: 1073741824 kB\n", 1099511627776LL},
        {"missing", "MemTotal: 1 kB\nMemFree: 1 kB\n", -1},
        {"not a number", "MemAvailable: viel kB\n", -1},
        {"unknown unit", "MemAvailable: 5 MB\n", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The kB value is multiplied by 1024 in 64 bits: 8388608 kB gives 8589934592 bytes. A
        // missing key, a value that is not a number or a unit other than kB gives -1.
        EXPECT_EQ(Platform::memAvailableFromMeminfo(c.contents), c.want);
    }
}

TEST(PlatformSysInfo, LiveValues) {
    // These read the running system and the build folder, not fixed text.
    EXPECT_GT(Platform::availableMemory(), 0);
    EXPECT_TRUE(QFileInfo(Platform::executableFolder()).isDir());
    EXPECT_TRUE(QFileInfo::exists(helperProgram()));
}
