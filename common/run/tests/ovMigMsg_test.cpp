/*
 * Tests the local message channel between a launcher and the copy programs it starts. The channel
 * carries a fixed 261-byte record that EncodeMigMessage builds and DecodeMigMessage reads back.
 * Platform::launcherSocketPath derives the socket path, and MigMessageServer accepts one record
 * per connection and answers it. The sending side is a separate helper program started through
 * QProcess with "send" and a triple per message; it prints "sent\n" each time a send returns, and
 * the tests count those lines. Each fixture test gets its own XDG_RUNTIME_DIR and starts with no
 * OV_MIGMSG_SOCKET and default Settings. Some tests act as the receiver themselves with plain
 * sockets, to see the exact bytes and the sender's waiting.
 */
#include "ovMigMsg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "MigMessageServer.h"
#include "Platform.h"
#include "Settings.h"

namespace {

// Guards against a hang only; no test depends on how fast anything is.
constexpr int kHangGuardMs = 30000;

// One QCoreApplication for the whole test program, made on the first call. argc and argv are
// static because QCoreApplication keeps using them for as long as it lives.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test_ovMigMsg";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop in slices of up to 50 ms until done() holds or the guard runs out. It then
// asks done() once more, so a condition that became true during the last slice still counts as
// met.
bool processEventsUntil(const std::function<bool()>& done) {
    const QDeadlineTimer guard(kHangGuardMs);
    while (!done() && !guard.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The helper has to sit next to the test binary, in the folder Platform::executableFolder()
// reports.
QString helperProgram() {
    return QDir(Platform::executableFolder()).filePath(QStringLiteral("ovcommon_test_helper"));
}

struct Message {
    qint32 msgId;
    quint8 status;
    QString text;
};

// Builds "send" followed by id, status and text for each message, so {10012, 1, "a"} gives send
// 10012 1 a. An empty text stays as its own empty argument, which keeps the triples aligned for
// the helper.
QStringList sendArguments(const std::vector<Message>& messages) {
    QStringList args{QStringLiteral("send")};
    for (const Message& m : messages) args << QString::number(m.msgId) << QString::number(m.status) << m.text;
    return args;
}

// SOCK_CLOEXEC keeps these descriptors out of the helper processes that QProcess starts during the
// same test.
Platform::UniqueFd unixSocket() {
    return Platform::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

// The address is zero-initialised before the path is copied in, so the byte after the copied name
// is already the terminating zero.
sockaddr_un unixAddress(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

// Returns an empty UniqueFd when connect fails, for example when nobody listens, so callers test
// valid() before they use it.
Platform::UniqueFd connectRaw(const QString& path) {
    Platform::UniqueFd fd = unixSocket();
    const sockaddr_un address = unixAddress(path);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return {};
    return fd;
}

// Succeeds only if poll reports this one descriptor within the guard. A timeout returns 0 and an
// error returns -1, and both give false, so a stalled peer fails the assertion instead of hanging.
bool waitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, kHangGuardMs) == 1;
}

// Each test gets its own runtime folder, so the derived socket paths of parallel runs never meet.
class MigMessageTest : public testing::Test {
protected:
    // application() comes first because QProcess and the server need the event loop. Pointing
    // XDG_RUNTIME_DIR at the temporary folder makes every derived socket path land there.
    // OV_MIGMSG_SOCKET is removed because it would override the derived path, and Settings are
    // reset so an earlier test's code page cannot change the encoding.
    void SetUp() override {
        application();
        ASSERT_TRUE(m_runtimeDir.isValid());
        m_savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
        qunsetenv("OV_MIGMSG_SOCKET");
        Settings::setCurrent(Settings{});
    }
    // Puts the caller's runtime folder back and clears the variable and the Settings again, so the
    // next test sees the same starting state as this one.
    void TearDown() override {
        qputenv("XDG_RUNTIME_DIR", m_savedRuntimeDir);
        qunsetenv("OV_MIGMSG_SOCKET");
        Settings::setCurrent(Settings{});
    }

    // Removed together with the fixture, which also removes any socket files the test created in
    // it.
    QTemporaryDir m_runtimeDir;
    QByteArray m_savedRuntimeDir;
};

// A receiver that records what arrives and, while handling each record, how many sends the
// sending process had already seen return.
class RecordingReceiver {
public:
    // The default check admits every process id. The check is set before listen so that the very
    // first connection is already checked.
    explicit RecordingReceiver(
        const QString& path, MigMessageServer::SenderCheck check = [](qint64) { return true; }) {
        m_server.setSenderCheck(std::move(check));
        m_server.listen(path);
        // Runs once for each whole record the server accepts, in this thread's event loop.
        QObject::connect(&m_server, &MigMessageServer::recordReceived,
                         [this](qint32 msgId, quint8 status, const QString& text) {
                             // Only measured while runSender has registered its QProcess through
                             // watch(); otherwise just the record is kept.
                             if (m_sender) {
                                 // A send that did not wait for us would report its return meanwhile.
                                 m_sender->waitForReadyRead(150);
                                 // peek leaves the output in the QProcess buffer, so runSender can
                                 // still count every "sent\n" after the helper ends. The count
                                 // taken here is the number of sends that had returned at the
                                 // moment this record was handled.
                                 const QByteArray output = m_sender->peek(m_sender->bytesAvailable());
                                 returnedSendsWhileHandling.push_back(int(output.count("sent\n")));
                             }
                             received.push_back({msgId, status, text});
                         });
    }
    // runSender sets this before the helper starts and clears it afterwards, so the handler never
    // reaches a QProcess that has already been destroyed.
    void watch(QProcess* sender) { m_sender = sender; }

    // Records in arrival order, compared by expectSameMessages.
    std::vector<Message> received;
    // One entry per received record: the sends the sender had reported as returned while that
    // record was being handled.
    std::vector<int> returnedSendsWhileHandling;

private:
    // Listens from construction on and stops with the receiver, on the path given to the
    // constructor.
    MigMessageServer m_server;
    QProcess* m_sender = nullptr;
};

// Starts the helper as a launcher starts a copy program: OV_MIGMSG_SOCKET names socketPath
// (the launcher's derived path unless given; an empty one is left out). ackLimitMs > 0
// shortens the sender's wait for the acknowledgement.
void startSender(QProcess& sender, const std::vector<Message>& messages,
                 const std::optional<QString>& socketPath = std::nullopt, int ackLimitMs = 0) {
    // Starts from this process's environment but drops any inherited OV_MIGMSG_SOCKET, so only the
    // path chosen here reaches the helper. nullopt means the derived path; an empty QString means
    // the variable is left out, as SenderWithoutTheLaunchersVariableSendsNothing uses.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString path = socketPath.value_or(Platform::launcherSocketPath());
    env.remove(QStringLiteral("OV_MIGMSG_SOCKET"));
    if (!path.isEmpty()) env.insert(QStringLiteral("OV_MIGMSG_SOCKET"), path);
    // Set only when asked for, so every other test runs with the sender's own acknowledgement
    // limit.
    if (ackLimitMs > 0) env.insert(QStringLiteral("OV_TEST_ACK_LIMIT_MS"), QString::number(ackLimitMs));
    sender.setProcessEnvironment(env);
    sender.start(helperProgram(), sendArguments(messages));
}

// Runs the helper to its end; returns how many sends it reported as returned.
int runSender(const std::vector<Message>& messages, RecordingReceiver* receiver = nullptr,
              const std::optional<QString>& socketPath = std::nullopt) {
    // The QProcess lives only for this call, which is why watch(nullptr) below has to run before
    // it is destroyed.
    QProcess sender;
    // Registered before the start, so that even the first record's handler can see the sender.
    if (receiver) receiver->watch(&sender);
    startSender(sender, messages, socketPath);
    EXPECT_TRUE(sender.waitForStarted(kHangGuardMs)) << sender.errorString().toStdString();
    // The event loop keeps running here instead of a blocking waitForFinished. The receiver lives
    // in this same thread, and without the loop it could neither accept nor acknowledge, so the
    // sender would wait on it.
    EXPECT_TRUE(processEventsUntil([&] { return sender.state() == QProcess::NotRunning; }));
    if (receiver) receiver->watch(nullptr);
    EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sender.exitCode(), 0) << sender.readAllStandardError().toStdString();
    // Reads the whole output at once; the peeks made during handling left it all in the buffer.
    return int(sender.readAllStandardOutput().count("sent\n"));
}

// The ASSERT on the size only leaves this helper, so the elements are compared only when both
// lists have the same length.
void expectSameMessages(const std::vector<Message>& got, const std::vector<Message>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].msgId, want[i].msgId);
        EXPECT_EQ(got[i].status, want[i].status);
        EXPECT_EQ(got[i].text, want[i].text);
    }
}

}  // namespace

// 4 + 1 + 1 + 255 = 261 together with the offsets 0, 4, 5 and 6 shows the record has no padding
// between or after its fields.
TEST(MigMessageRecord, Layout) {
    EXPECT_EQ(sizeof(TMigMessage), 261u);
    EXPECT_EQ(offsetof(TMigMessage, MsgId), 0u);
    EXPECT_EQ(offsetof(TMigMessage, Status), 4u);
    EXPECT_EQ(offsetof(TMigMessage, TextLength), 5u);
    EXPECT_EQ(offsetof(TMigMessage, Text), 6u);
    EXPECT_EQ(MIGMSG_DATA_COPY, 10012);
    EXPECT_EQ(MIGMSG_IMG_COPY, 20013);
    EXPECT_EQ(msStarted, 1);
    EXPECT_EQ(msFinished, 2);
    EXPECT_EQ(msError, 3);
}

// Runs with the default Settings from SetUp, where each character encodes to one byte, so the
// expected length byte equals the character count of the text.
TEST_F(MigMessageTest, EncodedBytes) {
    const struct {
        const char* name;
        QString text;
        qint32 msgId;
        quint8 status;
        // The id, status and length bytes at the offsets that the Layout test fixes.
        QByteArray head;  // the six bytes before the text
        QByteArray text_bytes;
    } cases[] = {
        {"start of data copy", QStringLiteral("Migration der Orvanto Datenbank gestartet"), MIGMSG_DATA_COPY,
         msStarted, QByteArray("\x1C\x27\x00\x00\x01\x29", 6), "Migration der Orvanto Datenbank gestartet"},
        {"empty text", QString(), MIGMSG_IMG_COPY, msFinished, QByteArray("\x2D\x4E\x00\x00\x02\x00", 6), ""},
        {"umlauts single bytes", QString::fromUtf8("Größe ß €"), MIGMSG_IMG_COPY, msError,
         QByteArray("\x2D\x4E\x00\x00\x03\x09", 6),
         "Gr\xF6\xDF"
         "e \xDF \x80"},
        {"negative id", QStringLiteral("x"), -2, 255, QByteArray("\xFE\xFF\xFF\xFF\xFF\x01", 6), "x"},
        {"300 characters cut to 255", QString(300, u'x'), MIGMSG_DATA_COPY, msStarted,
         QByteArray("\x1C\x27\x00\x00\x01\xFF", 6), QByteArray(255, 'x')},
        {"255 characters stay", QString(254, u'a') + QString::fromUtf8("€"), MIGMSG_DATA_COPY, msStarted,
         QByteArray("\x1C\x27\x00\x00\x01\xFF", 6), QByteArray(254, 'a') + "\x80"},
        {"missing characters become ?", QString::fromUtf8("Жук"), MIGMSG_DATA_COPY, msStarted,
         QByteArray("\x1C\x27\x00\x00\x01\x03", 6), "???"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every record is 261 bytes whatever the text; the empty text, for example, leaves 255
        // zero bytes after the head.
        const QByteArray record = EncodeMigMessage(c.text, c.msgId, c.status);
        ASSERT_EQ(record.size(), 261);
        // The head is compared as spaced hex so that a mismatch shows up readably in the failure
        // output.
        EXPECT_EQ(record.left(6).toHex(' '), c.head.toHex(' '));
        EXPECT_EQ(record.mid(6, c.text_bytes.size()), c.text_bytes);
        // We zero the unused tail so no stale memory leaves the process.
        EXPECT_EQ(record.mid(6 + c.text_bytes.size()), QByteArray(255 - c.text_bytes.size(), '\0'));
    }
}

// With UTF-8 each "ä" takes two bytes, so 200 of them make 400 bytes. The cut keeps bytes 0 to
// 254, and the length byte is 255.
TEST_F(MigMessageTest, TextCutTo255BytesAfterConversion) {
    Settings utf8;
    utf8.ansiCodePage = QStringLiteral("UTF-8");
    Settings::setCurrent(utf8);
    // 200 characters, 400 bytes: the first 255 bytes are kept even though they end inside a character.
    const QString text = QString::fromUtf8("ä").repeated(200);
    const QByteArray record = EncodeMigMessage(text, MIGMSG_DATA_COPY, msStarted);
    ASSERT_EQ(record.size(), 261);
    EXPECT_EQ(quint8(record[5]), 255);
    EXPECT_EQ(record.mid(6), text.toUtf8().left(255));
}

// An unusable code page still writes the id and the status, but the length stays 0, so the
// receiver gets an empty text.
TEST_F(MigMessageTest, UnusableCodePageSendsEmptyText) {
    Settings broken;
    broken.ansiCodePage = QStringLiteral("NO-SUCH-CODEPAGE");
    Settings::setCurrent(broken);
    const QByteArray record = EncodeMigMessage(QStringLiteral("Text"), MIGMSG_IMG_COPY, msError);
    ASSERT_EQ(record.size(), 261);
    EXPECT_EQ(quint8(record[4]), msError);
    EXPECT_EQ(quint8(record[5]), 0);
}

// "Datensätze" is 10 bytes in the default code page and occupies offsets 6 to 15. The replacement
// at 16 to 35 therefore lies entirely past the length.
TEST_F(MigMessageTest, DecodeReadsOnlyTheFields) {
    QByteArray record = EncodeMigMessage(QString::fromUtf8("Datensätze"), MIGMSG_IMG_COPY, msFinished);
    // Whatever lies beyond the length must not reach the text.
    record.replace(16, 20, QByteArray(20, 'X'));
    const std::optional<MigRecord> decoded = DecodeMigMessage(record);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->msgId, MIGMSG_IMG_COPY);
    EXPECT_EQ(decoded->status, msFinished);
    EXPECT_EQ(decoded->text, QString::fromUtf8("Datensätze"));
}

// 0, 6 and 260 bytes, and 262 bytes below, are all rejected; only exactly 261 bytes decode.
TEST_F(MigMessageTest, DecodeRejectsWrongSizes) {
    const QByteArray record = EncodeMigMessage(QStringLiteral("x"), MIGMSG_DATA_COPY, msStarted);
    for (const int size : {0, 6, 260}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(DecodeMigMessage(record.left(size)));
    }
    EXPECT_FALSE(DecodeMigMessage(record + '\0'));
}

// The default arguments give the same path as the class "TMigMainForm" with its title. Changing
// either name gives another path, and the file name includes the user id.
TEST_F(MigMessageTest, SocketPathFromClassAndTitle) {
    const QString standard = Platform::launcherSocketPath();
    EXPECT_EQ(QFileInfo(standard).absolutePath(), QFileInfo(m_runtimeDir.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(standard).fileName().contains(QString::number(getuid())));
    EXPECT_EQ(standard, Platform::launcherSocketPath(QStringLiteral("TMigMainForm"),
                                                     QStringLiteral("Orvanto Migration")));
    EXPECT_NE(standard, Platform::launcherSocketPath(QStringLiteral("TMigMainForm"),
                                                     QStringLiteral("Orvanto Migration 2")));
    EXPECT_NE(standard, Platform::launcherSocketPath(QStringLiteral("TAndereForm"),
                                                     QStringLiteral("Orvanto Migration")));
    // Joining the two names must not make different pairs meet.
    EXPECT_NE(Platform::launcherSocketPath(QStringLiteral("AB"), QStringLiteral("C")),
              Platform::launcherSocketPath(QStringLiteral("A"), QStringLiteral("BC")));
    // Fits a Unix socket address even in a deep runtime folder.
    EXPECT_LT(QFileInfo(standard).fileName().size(), 48);
}

// Without a runtime folder there is no shared name that nobody else could take first.
TEST_F(MigMessageTest, SocketPathWithoutARuntimeFolderIsNone) {
    // The first call has no variable and the second has a folder that does not exist; both give no
    // path. The sender then gets no OV_MIGMSG_SOCKET, yet its one send still returns.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Platform::launcherSocketPath(), QString());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.filePath(QStringLiteral("gibt-es-nicht"))));
    EXPECT_EQ(Platform::launcherSocketPath(), QString());
    EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("an niemanden")}}), 1);
}

// $XDG_RUNTIME_DIR counts only when it is this user's own folder that nobody else may enter.
TEST_F(MigMessageTest, RuntimeFolderOnlyWhenPrivateAndOwn) {
    // Everything made here disappears with scratch, apart from the foreign case when it falls back
    // to /root.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // mkpath creates folders under the umask, so the permissions are set explicitly afterwards to
    // give each case its exact mode.
    const auto folder = [&](const char* name, QFile::Permissions permissions) {
        const QString path = scratch.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        QFile::setPermissions(path, permissions);
        return path;
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString own = folder("eigen", owner);
    const QString link = scratch.filePath(QStringLiteral("verweis"));
    ASSERT_TRUE(QFile::link(own, link));
    // Somebody else's folder: one we hand to another user (we run as root), else one of root's.
    QString foreign = folder("fremd", owner);
    // Handing the folder to another id works only when running as root. Otherwise /root serves as
    // a folder this user does not own.
    if (::getuid() != 0 || ::chown(QFile::encodeName(foreign).constData(), 65534, 65534) != 0)
        foreign = QStringLiteral("/root");
    // Makes sure the foreign case really is foreign; if it is not, the test stops here instead of
    // passing for the wrong reason.
    ASSERT_NE(QFileInfo(foreign).ownerId(), ::getuid());
    const struct {
        const char* name;
        QString path;
        bool used;
    } cases[] = {
        {"own, 0700", own, true},
        {"own, 0755",
         folder("offen", owner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
         false},
        {"own, 0770", folder("gruppe", owner | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup),
         false},
        {"own, 0701", folder("durchgang", owner | QFile::ExeOther), false},
        {"another user's, 0700", foreign, false},
        {"a link to an own 0700 folder", link, false},
        {"missing", scratch.filePath(QStringLiteral("fehlt")), false},
        {"a file", scratch.filePath(QStringLiteral("datei")), false},
    };
    // The file is created after the cases are listed, so "a file" exists when the loop reaches it.
    // It has owner-only permissions, so only its type can make it unusable.
    QFile file(scratch.filePath(QStringLiteral("datei")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.setPermissions(owner);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the runtime folder that SetUp chose.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.path));
        const QString path = Platform::launcherSocketPath();
        EXPECT_EQ(!path.isEmpty(), c.used) << path.toStdString();
        if (c.used) EXPECT_EQ(QFileInfo(path).absolutePath(), c.path);
        // The launcher then listens in a private folder of its own, never in this one.
        MigMessageServer server;
        // listenForChildren publishes its socket in OV_MIGMSG_SOCKET. That socket is in the
        // runtime folder only when that folder was accepted, and otherwise in another folder that
        // still passes privateFolderOfThisUser.
        server.listenForChildren();
        const QString listened = qEnvironmentVariable("OV_MIGMSG_SOCKET");
        EXPECT_EQ(server.socketPath(), listened);
        EXPECT_EQ(QFileInfo(listened).absolutePath() == QFileInfo(c.path).absoluteFilePath(), c.used)
            << listened.toStdString();
        EXPECT_TRUE(Platform::privateFolderOfThisUser(QFileInfo(listened).absolutePath()));
        // Cleared so the next case's launcherSocketPath is not overridden by this case's socket;
        // the server itself ends with the iteration.
        qunsetenv("OV_MIGMSG_SOCKET");
    }
}

// ... so the launcher makes a private folder and hands its socket to the programs it starts.
TEST_F(MigMessageTest, WithoutARuntimeFolderTheChildrenGetAPrivateSocket) {
    // No runtime folder at all, so launcherSocketPath gives nothing and listenForChildren has to
    // make its own folder.
    qunsetenv("XDG_RUNTIME_DIR");
    QString folder;
    {
        MigMessageServer server;
        server.setSenderCheck([](qint64) { return true; });
        std::vector<Message> received;
        QObject::connect(&server, &MigMessageServer::recordReceived,
                         [&](qint32 id, quint8 status, const QString& text) {
                             received.push_back({id, status, text});
                         });
        server.listenForChildren();
        const QString path = qEnvironmentVariable("OV_MIGMSG_SOCKET");
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(server.socketPath(), path);
        folder = QFileInfo(path).absolutePath();
        // QFile reports the current user's bits as User flags beside the Owner flags. With those
        // masked out, only rwx for the owner may remain, that is mode 0700.
        EXPECT_EQ(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(QFileInfo(folder).ownerId(), getuid());
        // The sender is given the published path explicitly, because the derived path is empty in
        // this test.
        EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("privat")}}, nullptr, path), 1);
        expectSameMessages(received, {{MIGMSG_DATA_COPY, msStarted, QStringLiteral("privat")}});
    }
    EXPECT_FALSE(QFileInfo::exists(folder));  // gone with the launcher
}

// A socket that somebody answers on belongs to a running launcher and is left alone; a
// file that is no socket is never removed either.
TEST_F(MigMessageTest, ASocketInUseIsNeverTakenOver) {
    // The first receiver already listens on the path, so the second listen must fail with the
    // message checked below and leave it alone.
    const QString path = Platform::launcherSocketPath();
    RecordingReceiver first(path);
    MigMessageServer second;
    try {
        second.listen(path);
        ADD_FAILURE() << "listened on a socket in use";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(
            QString::fromUtf8(e.what()).indexOf(QStringLiteral("Ein anderes Programm empfängt dort bereits")),
            -1)
            << e.what();
    }
    // The first receiver still gets the record after the failed second listen.
    EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("an den ersten")}}), 1);
    expectSameMessages(first.received, {{MIGMSG_DATA_COPY, msStarted, QStringLiteral("an den ersten")}});

    const QString plain = m_runtimeDir.filePath(QStringLiteral("keine.sock"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A plain file on the path is refused as well, and the check below shows it is not deleted.
    MigMessageServer third;
    EXPECT_THROW(third.listen(plain), std::runtime_error);
    EXPECT_TRUE(QFileInfo::exists(plain));
}

// The override wins over class and title alike, whatever names are passed.
TEST_F(MigMessageTest, SocketPathOverride) {
    const QString custom = m_runtimeDir.filePath(QStringLiteral("eigen.sock"));
    qputenv("OV_MIGMSG_SOCKET", QFile::encodeName(custom));
    EXPECT_EQ(Platform::launcherSocketPath(), custom);
    EXPECT_EQ(Platform::launcherSocketPath(QStringLiteral("TAndereForm"), QStringLiteral("x")), custom);
}

TEST_F(MigMessageTest, MessagesArriveInOrderAndEachSendWaitsForTheHandler) {
    // Listens on the derived path that startSender also hands to the helper.
    RecordingReceiver receiver(Platform::launcherSocketPath());
    const std::vector<Message> messages = {
        {MIGMSG_DATA_COPY, msStarted, QStringLiteral("Migration der Orvanto Datenbank gestartet")},
        {MIGMSG_DATA_COPY, msStarted, QString::fromUtf8("Datensätze übertragen: Größe 5 €")},
        {MIGMSG_IMG_COPY, msStarted, QString()},
        {MIGMSG_IMG_COPY, msStarted, QString(300, u'y')},
        {4711, msError, QStringLiteral("unbekannte Kennung wird weitergereicht")},
        {MIGMSG_IMG_COPY, msFinished,
         QString::fromUtf8("Die Migration der Orvanto Bilderdatenbank wurde erfolgreich durchgeführt")},
    };
    EXPECT_EQ(runSender(messages, &receiver), int(messages.size()));

    // Only the 300-character text changes on the way: the receiver gets its first 255 characters.
    // The unknown id 4711 and the empty text arrive as they were sent.
    std::vector<Message> want = messages;
    want[3].text = QString(255, u'y');
    expectSameMessages(receiver.received, want);
    // While record n was being handled, exactly the n sends before it had returned.
    EXPECT_EQ(receiver.returnedSendsWhileHandling, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(MigMessageTest, OverridePathReachesReceiver) {
    // Set before the receiver is made, so the receiver and startSender's default both resolve to
    // this override.
    qputenv("OV_MIGMSG_SOCKET", QFile::encodeName(m_runtimeDir.filePath(QStringLiteral("test.sock"))));
    RecordingReceiver receiver(Platform::launcherSocketPath());
    EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("über den eigenen Pfad")}}), 1);
    expectSameMessages(receiver.received,
                       {{MIGMSG_DATA_COPY, msStarted, QStringLiteral("über den eigenen Pfad")}});
}

// Nobody listens on the derived path, yet both sends still return and are reported.
TEST_F(MigMessageTest, NoReceiverSendReturns) {
    EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("a")},
                         {MIGMSG_DATA_COPY, msError, QString()}}),
              2);
}

TEST_F(MigMessageTest, StaleSocketFile) {
    // A socket file left behind by a killed launcher: bound once, nobody listening.
    const QString path = Platform::launcherSocketPath();
    {
        // Binding creates the socket file. Closing the descriptor at the end of the block leaves
        // the file behind with nobody listening on it.
        const Platform::UniqueFd fd = unixSocket();
        const sockaddr_un address = unixAddress(path);
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    // The connection is refused, and the send returns anyway.
    EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("niemand hört zu")}}), 1);

    // Listening succeeds on the left-behind file, unlike on the socket in use in
    // ASocketInUseIsNeverTakenOver.
    RecordingReceiver receiver(path);
    EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("jetzt schon")}}), 1);
    expectSameMessages(receiver.received, {{MIGMSG_DATA_COPY, msStarted, QStringLiteral("jetzt schon")}});
}

TEST_F(MigMessageTest, ReceiverWithAnotherTitleOrClassGetsNothing) {
    RecordingReceiver otherTitle(
        Platform::launcherSocketPath(QStringLiteral("TMigMainForm"), QStringLiteral("Orvanto Migration 2")));
    RecordingReceiver otherClass(
        Platform::launcherSocketPath(QStringLiteral("TAndereForm"), QStringLiteral("Orvanto Migration")));
    // The helper uses the default path, where nobody listens, so it must not reach either
    // receiver.
    EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("für den Launcher")}}), 1);
    // Delivers anything still queued before the receivers are checked as empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(otherTitle.received.empty());
    EXPECT_TRUE(otherClass.received.empty());
}

TEST_F(MigMessageTest, SenderWritesOneRecordAndWaitsForTheAcknowledgement) {
    const QString path = Platform::launcherSocketPath();
    // This test is the receiver itself, with a backlog of one, so it can see the raw bytes and
    // decide when to acknowledge.
    const Platform::UniqueFd listener = unixSocket();
    const sockaddr_un address = unixAddress(path);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);

    // "Größe " has 6 characters, and 60 of them make 360 characters, one byte each in the default
    // code page. The cut to 255 bytes keeps 42 whole repetitions and 3 bytes of the 43rd, which is
    // what repeated(43).left(255) builds below.
    const QString text = QString::fromUtf8("Größe ").repeated(60);  // 360 characters
    QProcess sender;
    startSender(sender, {{MIGMSG_IMG_COPY, msError, text}});
    ASSERT_TRUE(sender.waitForStarted(kHangGuardMs));

    ASSERT_TRUE(waitReadable(listener.get()));
    // accept4 with SOCK_CLOEXEC keeps the connection out of any later child process.
    const Platform::UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(connection.valid());
    QByteArray record(261, '\0');
    ASSERT_TRUE(waitReadable(connection.get()));
    // MSG_WAITALL waits for all 261 bytes, even if the sender's write arrives in pieces.
    ASSERT_EQ(::recv(connection.get(), record.data(), 261, MSG_WAITALL), 261);

    EXPECT_EQ(record.left(6).toHex(' '), QByteArray("2d 4e 00 00 03 ff"));
    EXPECT_EQ(record.mid(6), QByteArray("Gr\xF6\xDF"
                                        "e ")
                                 .repeated(43)
                                 .left(255));

    // Without the acknowledgement the send has not returned.
    EXPECT_FALSE(sender.waitForReadyRead(300));
    // A single byte is the acknowledgement. MSG_NOSIGNAL turns a peer that has already gone into
    // an error return instead of SIGPIPE.
    ASSERT_EQ(::send(connection.get(), "\x06", 1, MSG_NOSIGNAL), 1);
    ASSERT_TRUE(sender.waitForFinished(kHangGuardMs));
    EXPECT_EQ(sender.readAllStandardOutput(), QByteArray("sent\n"));

    // Nothing followed the record: the sender closed after the acknowledgement.
    char extra;
    ASSERT_TRUE(waitReadable(connection.get()));
    // recv returning 0 means end of stream: the sender closed without sending anything more.
    EXPECT_EQ(::recv(connection.get(), &extra, 1, 0), 0);
}

TEST_F(MigMessageTest, PeerClosingWithoutAcknowledgementEndsTheSend) {
    const QString path = Platform::launcherSocketPath();
    // Backlog of one again; each connection is taken in turn as the helper opens it.
    const Platform::UniqueFd listener = unixSocket();
    const sockaddr_un address = unixAddress(path);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);

    QProcess sender;
    startSender(sender, {{MIGMSG_DATA_COPY, msStarted, QStringLiteral("a")},
                         {MIGMSG_DATA_COPY, msStarted, QStringLiteral("b")}});
    ASSERT_TRUE(sender.waitForStarted(kHangGuardMs));
    for (int i = 0; i < 2; ++i) {
        // A receiver that goes away before it answers (or even reads) must not stop the sender.
        ASSERT_TRUE(waitReadable(listener.get()));
        // The connection closes at the end of each iteration, never read and never answered.
        Platform::UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(connection.valid());
    }
    ASSERT_TRUE(sender.waitForFinished(kHangGuardMs));
    EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit);
    // Both sends return even though neither was acknowledged.
    EXPECT_EQ(sender.readAllStandardOutput(), QByteArray("sent\nsent\n"));
}

TEST_F(MigMessageTest, ReceiverIgnoresIncompleteRecords) {
    RecordingReceiver receiver(Platform::launcherSocketPath());
    const QByteArray record = EncodeMigMessage(QStringLiteral("ganz"), MIGMSG_DATA_COPY, msStarted);
    {
        // The three connections of this block close together at its end: one sends 100 of the 261
        // bytes, one sends 10 bytes that are no record, and one sends nothing.
        const Platform::UniqueFd shortRecord = connectRaw(Platform::launcherSocketPath());
        ASSERT_TRUE(shortRecord.valid());
        ASSERT_EQ(::send(shortRecord.get(), record.constData(), 100, MSG_NOSIGNAL), 100);
        const Platform::UniqueFd garbage = connectRaw(Platform::launcherSocketPath());
        ASSERT_TRUE(garbage.valid());
        ASSERT_EQ(::send(garbage.get(), "\xFF\xFE garbage", 10, MSG_NOSIGNAL), 10);
        const Platform::UniqueFd silent = connectRaw(Platform::launcherSocketPath());
        ASSERT_TRUE(silent.valid());
    }
    {
        // One whole record and the start of another: the whole one counts, the rest does not.
        const Platform::UniqueFd recordAndRest = connectRaw(Platform::launcherSocketPath());
        ASSERT_TRUE(recordAndRest.valid());
        // 261 + 50 bytes are sent on one connection; only the first 261 may become a record.
        const QByteArray bytes = record + record.left(50);
        ASSERT_EQ(::send(recordAndRest.get(), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL),
                  bytes.size());
        // The receiver runs in this thread's event loop, so the loop has to run before the record
        // can arrive.
        ASSERT_TRUE(processEventsUntil([&] { return !receiver.received.empty(); }));
        char ack = 0;
        // The one acknowledgement byte is already waiting here, since the handler answered during
        // the loop above.
        ASSERT_EQ(::recv(recordAndRest.get(), &ack, 1, 0), 1);
    }
    // A real sender afterwards is served as usual.
    EXPECT_EQ(runSender({{MIGMSG_IMG_COPY, msFinished, QStringLiteral("danach")}}), 1);
    // Only the whole record from the raw connections appears, followed by the helper's message.
    expectSameMessages(receiver.received, {{MIGMSG_DATA_COPY, msStarted, QStringLiteral("ganz")},
                                           {MIGMSG_IMG_COPY, msFinished, QStringLiteral("danach")}});
}

TEST_F(MigMessageTest, ReceiverSurvivesSenderThatLeavesBeforeTheAcknowledgement) {
    RecordingReceiver receiver(Platform::launcherSocketPath());
    const QByteArray record = EncodeMigMessage(QStringLiteral("und weg"), MIGMSG_DATA_COPY, msError);
    {
        // Sends a complete record and closes at the end of the block, before any acknowledgement
        // can come.
        const Platform::UniqueFd fd = connectRaw(Platform::launcherSocketPath());
        ASSERT_TRUE(fd.valid());
        ASSERT_EQ(::send(fd.get(), record.constData(), 261, MSG_NOSIGNAL), 261);
    }
    // The record came whole, so it counts; answering the closed connection must not hurt.
    ASSERT_TRUE(processEventsUntil([&] { return !receiver.received.empty(); }));
    EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("weiter")}}), 1);
    expectSameMessages(receiver.received, {{MIGMSG_DATA_COPY, msError, QStringLiteral("und weg")},
                                           {MIGMSG_DATA_COPY, msStarted, QStringLiteral("weiter")}});
}

TEST_F(MigMessageTest, ReceiverSocketIsOwnerOnly) {
    // The socket is the one the receiver created through listen on the derived path.
    RecordingReceiver receiver(Platform::launcherSocketPath());
    const QFileInfo info(Platform::launcherSocketPath());
    ASSERT_TRUE(info.exists());
    // No read or write bit for group or others may be set on the socket file.
    EXPECT_EQ(
        info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
        QFile::Permissions());
}

// A program that was not started by the launcher (started by hand, or by another launcher
// on the same runtime folder) reaches nobody: without OV_MIGMSG_SOCKET it only logs.
TEST_F(MigMessageTest, SenderWithoutTheLaunchersVariableSendsNothing) {
    RecordingReceiver receiver(Platform::launcherSocketPath());
    // The explicit empty path leaves OV_MIGMSG_SOCKET out of the helper's environment. The send
    // still returns once, and the receiver gets nothing from it.
    EXPECT_EQ(
        runSender({{MIGMSG_DATA_COPY, msError, QStringLiteral("von Hand gestartet")}}, nullptr, QString()),
        1);
    EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("vom Launcher")}}), 1);
    expectSameMessages(receiver.received, {{MIGMSG_DATA_COPY, msStarted, QStringLiteral("vom Launcher")}});
}

// Only the processes the check lets in are heard; any other is closed unanswered, and its
// send returns at once as if nobody listened.
TEST_F(MigMessageTest, OnlySendersThatPassTheCheckAreHeard) {
    // Stays -1 while the stranger runs, so the check turns it away.
    qint64 allowed = -1;
    std::vector<qint64> asked;
    // Logs every process id the server asks about, to show that the check was asked about the
    // stranger only once.
    RecordingReceiver receiver(Platform::launcherSocketPath(), [&](qint64 pid) {
        asked.push_back(pid);
        return pid == allowed;
    });
    QProcess stranger;
    startSender(stranger, {{MIGMSG_DATA_COPY, msFinished, QStringLiteral("gefälscht")}});
    ASSERT_TRUE(stranger.waitForStarted(kHangGuardMs));
    const qint64 strangerPid = stranger.processId();
    ASSERT_TRUE(processEventsUntil([&] { return stranger.state() == QProcess::NotRunning; }));
    // Turned away unanswered, and the stranger still reports its send as returned.
    EXPECT_EQ(stranger.readAllStandardOutput(), QByteArray("sent\n"));
    EXPECT_EQ(asked, std::vector<qint64>{strangerPid});

    QProcess child;
    startSender(child, {{MIGMSG_DATA_COPY, msStarted, QStringLiteral("echt")}});
    ASSERT_TRUE(child.waitForStarted(kHangGuardMs));
    allowed = child.processId();  // before the event loop runs again: as the launcher registers its children
    ASSERT_TRUE(processEventsUntil([&] { return child.state() == QProcess::NotRunning; }));
    expectSameMessages(receiver.received, {{MIGMSG_DATA_COPY, msStarted, QStringLiteral("echt")}});
}

// A receiver that takes the record and never answers holds each send only for the time limit.
TEST_F(MigMessageTest, AnUnansweredSendGivesUpAndTheNextOneIsSent) {
    // This test is the receiver itself and never answers.
    const QString path = Platform::launcherSocketPath();
    const Platform::UniqueFd listener = unixSocket();
    const sockaddr_un address = unixAddress(path);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // A backlog of 4 lets the second connection queue while the first is still held.
    ASSERT_EQ(::listen(listener.get(), 4), 0);

    QProcess sender;
    startSender(sender,
                {{MIGMSG_DATA_COPY, msStarted, QStringLiteral("eins")},
                 {MIGMSG_DATA_COPY, msStarted, QStringLiteral("zwei")}},
                std::nullopt, 200);
    ASSERT_TRUE(sender.waitForStarted(kHangGuardMs));
    // Keeping the connections open means the sender's wait can only end through its time limit,
    // not because the peer closed.
    std::vector<Platform::UniqueFd> held;  // kept open and never answered
    QStringList texts;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitReadable(listener.get()));
        held.emplace_back(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        QByteArray record(261, '\0');
        ASSERT_TRUE(waitReadable(held.back().get()));
        ASSERT_EQ(::recv(held.back().get(), record.data(), 261, MSG_WAITALL), 261);
        // Both records arrive, in order, although neither was acknowledged.
        texts << DecodeMigMessage(record)->text;
    }
    ASSERT_TRUE(sender.waitForFinished(kHangGuardMs));
    EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sender.readAllStandardOutput(), QByteArray("sent\nsent\n"));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("eins"), QStringLiteral("zwei")}));
}

// With no descriptor left the listening socket fails: that is said, with the socket and the
// system's reason, and senders are refused at once instead of waiting for an answer.
TEST_F(MigMessageTest, ALostListenerIsNamed) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer runtime tests whether memory is readable through a pipe: with every
    // descriptor taken, its type check of the next object fails by itself.
    GTEST_SKIP() << "needs free descriptors under the sanitizers";
#endif
    // The check admits every process, so a refused sender below can only come from the lost
    // listener.
    MigMessageServer server;
    server.setSenderCheck([](qint64) { return true; });
    const QString path = Platform::launcherSocketPath();
    server.listen(path);
    QStringList lost;
    QObject::connect(&server, &MigMessageServer::channelLost, [&](const QString& text) { lost << text; });

    // Every descriptor of this process in use, as a launcher at its 1,024.
    rlimit saved{};
    // The old limit is saved so it can be restored before the assertions that follow.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<Platform::UniqueFd> filler;
    {
        rlimit low = saved;
        // A soft limit of 256 keeps the loop that fills the descriptors short.
        low.rlim_cur = 256;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        for (;;) {
            // Opens /dev/null until open fails, which leaves no descriptor free in this process.
            Platform::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!fd.valid()) break;
            filler.push_back(std::move(fd));
        }
    }
    // A connection waits in the backlog; taking it fails.
    const Platform::UniqueFd waiting = [&] {
        // Frees exactly one descriptor, which the client end of connectRaw then takes. The
        // server's accept is left with none.
        filler.pop_back();
        Platform::UniqueFd fd = connectRaw(path);
        return fd;
    }();
    ASSERT_TRUE(waiting.valid());
    const bool noticed = processEventsUntil([&] { return !lost.isEmpty(); });
    // The descriptors are freed and the limit restored before any ASSERT below can end the test
    // early, so later tests do not start without descriptors.
    filler.clear();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(noticed);
    ASSERT_EQ(lost.size(), 1);
    // The message names the socket's path, and the check below requires the system's reason for
    // EMFILE.
    EXPECT_TRUE(lost[0].startsWith(QStringLiteral("Der Empfang der Fortschrittsmeldungen über \"%1\" ist "
                                                  "ausgefallen: ")
                                       .arg(path)))
        << lost[0].toStdString();
    EXPECT_TRUE(lost[0].contains(QString::fromLocal8Bit(std::strerror(EMFILE)))) << lost[0].toStdString();
    // After the loss the server no longer listens, so the next sender is refused and its send
    // returns at once.
    EXPECT_FALSE(server.listening());
    EXPECT_EQ(runSender({{MIGMSG_DATA_COPY, msStarted, QStringLiteral("ins Leere")}}), 1);
}
