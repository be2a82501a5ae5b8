/*
 * Answers system questions for the suite from Linux sources: /proc and os-release files, statvfs,
 * the environment and, only when needed, libxcb loaded at run time. The parsers take file contents
 * rather than paths, so they run without the files. A second part carries the launcher's progress
 * messages over Unix-domain stream sockets: launcherSocketPath picks the address,
 * listenLocalSocket and acceptLocalConnection serve it, and connectLocalSocket, sendAll and
 * receiveByte talk to it. Every descriptor lives in a UniqueFd that closes it. Failures either
 * throw std::runtime_error with a German message or return an empty, false or -1 value, as each
 * function states.
 */
#include "Platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Platform {

namespace {

// Returns an empty array when the file cannot be opened, which the parsers then treat as holding
// no value.
QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    // /proc files report size 0, so read until the end instead of by size.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// os-release values follow shell quoting: one pair of quotes, backslash escapes inside.
QString unquoteShellValue(const QByteArray& raw) {
    // Trimming first keeps surrounding blanks out of the value. A value shorter than two
    // characters, or one not starting and ending with the same quote, is returned as written.
    const QByteArray value = raw.trimmed();
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return QString::fromUtf8(value);
    const char quote = value.front();
    QByteArray out;
    // Walks only between the quotes. Inside double quotes a backslash is dropped and the next
    // character kept, so "A \"B\"" becomes A "B"; single quotes keep every backslash, and a
    // backslash right before the closing quote stays.
    for (qsizetype i = 1; i < value.size() - 1; ++i) {
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size() - 1) ++i;
        out += value[i];
    }
    return QString::fromUtf8(out);
}

}  // namespace

// Closes the descriptor held so far before taking over the other one, which is left at -1 so its
// destructor closes nothing; self-assignment changes nothing.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
}

// Takes the first line that starts with PRETTY_NAME after trimming, and strips the 12 characters
// of the key and equals sign.
QString prettyNameFromOsRelease(const QByteArray& osRelease) {
    const QList<QByteArray> lines = osRelease.split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("PRETTY_NAME=")) return unquoteShellValue(trimmed.mid(12));
    }
    return {};
}

qint64 memAvailableFromMeminfo(const QByteArray& meminfo) {
    const QList<QByteArray> lines = meminfo.split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("MemAvailable:")) continue;
        // "MemAvailable:   12345678 kB"
        const QList<QByteArray> parts = line.mid(13).simplified().split(' ');
        bool ok = false;
        const qint64 value = parts.value(0).toLongLong(&ok);
        if (!ok || value < 0) return -1;
        const QByteArray unit = parts.value(1).toLower();
        // For example "MemAvailable:   2048 kB" gives 2048 * 1024 = 2097152 bytes. A bare number
        // is taken as bytes; any other unit, a missing number or a negative one gives -1.
        if (unit == "kb") return value * 1024;
        return unit.isEmpty() ? value : -1;
    }
    return -1;
}

QString operatingSystemName() {
    // /etc/os-release comes first; the second file is read only when the first is missing or names
    // no PRETTY_NAME.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        const QString name = prettyNameFromOsRelease(readSmallFile(QString::fromLatin1(path)));
        if (!name.isEmpty()) return name;
    }
    return {};
}

qint64 availableMemory() {
    const qint64 bytes = memAvailableFromMeminfo(readSmallFile(QStringLiteral("/proc/meminfo")));
    if (bytes < 0)
        throw std::runtime_error(
            "Der freie Speicher kann nicht ermittelt werden: /proc/meminfo enthält keinen "
            "Wert MemAvailable.");
    return bytes;
}

qint64 freeDiskSpace(const QString& path) {
    bool faked = false;
    // Only a number of zero or more replaces the real value; an unset, non-numeric or negative
    // variable falls through to statvfs.
    const qint64 fake = qEnvironmentVariable("OV_FREE_SPACE_BYTES").toLongLong(&faked);
    if (faked && fake >= 0) return fake;
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        throw std::runtime_error(
            QStringLiteral("Der freie Platz auf dem Datenträger von %1 kann nicht ermittelt werden: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                .toStdString());
    // f_bavail counts the blocks free for unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

QString executableFolder() {
    // /proc/self/exe links to the running executable's file, so its folder comes back absolute and
    // without a trailing slash.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// For example data becomes data/, while data/ stays as it is.
QString withTrailingSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

namespace {

// Connects to the X server that $DISPLAY and $XAUTHORITY name, as Qt would, and leaves
// again. libxcb is loaded only for this, so the programs without a window never link it;
// without it Qt could not reach an X server either.
bool xServerAnswers() {
    using Connect = void* (*)(const char* display, int* screen);
    using HasError = int (*)(void* connection);
    using Disconnect = void (*)(void* connection);
    // RTLD_LOCAL keeps the library's symbols from resolving anything loaded later; a library that
    // cannot be loaded counts as no X server.
    void* library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    const auto connectTo = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
    bool answers = false;
    // A missing symbol also means no answer; the library is closed on every path that got this
    // far.
    if (connectTo && hasError && disconnect) {
        // Even a failed attempt returns a connection object, which has to be given back.
        void* connection = connectTo(nullptr, nullptr);
        // A null display name makes xcb_connect read $DISPLAY itself; the connection counts only
        // when its error state is zero.
        answers = connection && hasError(connection) == 0;
        if (connection) disconnect(connection);
    }
    ::dlclose(library);
    return answers;
}

}  // namespace

bool graphicalSessionAvailable() {
    // Either variable alone is trusted without a probe; only $DISPLAY leads to the connection test
    // below.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    // Set is not enough: a server that is gone or refuses our cookie makes Qt abort.
    return xServerAnswers();
}

QString launcherSocketPath(const QString& AClassName, const QString& ATitle) {
    const QString override = qEnvironmentVariable("OV_MIGMSG_SOCKET");
    // An override is returned as given, without the private-folder check the derived path gets.
    if (!override.isEmpty()) return override;

    // A shared folder such as /tmp is no place for it: anybody could create the name first.
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder must be a real directory of this user with mode exactly 0700; otherwise
    // the caller gets an empty path.
    if (folder.isEmpty() || !privateFolderOfThisUser(folder)) return {};

    // The unit separator cannot occur in either name, so no two pairs hash alike by joining.
    const QByteArray key = AClassName.toUtf8() + '\x1f' + ATitle.toUtf8();
    // Only the first 16 hex digits, 8 of the 32 hash bytes, go into the name, giving for user id
    // 1000 a name like ovmig-1000-<16 hex digits>.sock.
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return QDir(folder).filePath(
        QStringLiteral("ovmig-%1-%2.sock").arg(getuid()).arg(QString::fromLatin1(hash)));
}

// Only the environment names it; empty when the variable is unset.
QString childSocketPath() { return qEnvironmentVariable("OV_MIGMSG_SOCKET"); }

bool privateFolderOfThisUser(const QString& folder) {
    struct stat info = {};
    // lstat does not follow a symbolic link, so a link to a private folder fails the directory
    // test.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) return false;
    // The 07777 mask includes the setuid, setgid and sticky bits, so 0700 must match exactly:
    // 01700 and 0750 both fail.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 07777) == 0700;
}

namespace {

// False if path does not fit a socket address.
bool localAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    // Zeroing the whole address first leaves sun_path terminated right after the copied name.
    address = {};
    address.sun_family = AF_UNIX;
    // The name must be at least one byte shorter than sun_path to keep that terminating zero; an
    // empty path is refused too.
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

UniqueFd connectLocalSocket(const QString& path, int* error) {
    // Stores the error code only when the caller asked for it, and returns an invalid descriptor.
    const auto failed = [&](int e) {
        if (error) *error = e;
        return UniqueFd();
    };
    sockaddr_un address;
    if (!localAddress(path, address)) return failed(ENAMETOOLONG);
    // Non-blocking, so a listener that never takes connections (its backlog full) cannot
    // hold us here: a Unix-domain connect then fails at once instead of waiting.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return failed(errno);
    // A signal interrupting connect retries it; any other error, such as a missing file or nobody
    // listening, ends here with its errno.
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EINTR) return failed(errno);
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // Once connected, blocking mode is restored so later sends and reads wait as usual; if
    // switching fails, the socket is closed and errno reported.
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return failed(errno);
    return fd;
}

bool sendAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        // MSG_NOSIGNAL turns a vanished reader into an EPIPE error instead of a SIGPIPE that would
        // end the process. A partial send advances the pointer and the loop sends the rest.
        const ssize_t sent = ::send(fd, data, left, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += sent;
        left -= size_t(sent);
    }
    return true;
}

bool receiveByte(int fd, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The wait shrinks with each round, so interruptions and empty wake-ups together stay
        // within limitMs; a timeout (0) or an error ends with false.
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char byte;
        // With MSG_DONTWAIT a byte already gone after poll gives EAGAIN and another poll instead
        // of blocking. 0 means the peer closed, hence false; the byte's value is never looked at.
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n == 1) return true;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return false;
    }
}

UniqueFd listenLocalSocket(const QString& path) {
    // Throwing from here also closes any socket already made, through its UniqueFd.
    const auto fail = [&](int error) { throw std::runtime_error(systemText(error).toStdString()); };
    sockaddr_un address;
    if (!localAddress(path, address)) fail(ENAMETOOLONG);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) fail(errno);
    // bind creates the socket file and fails when a file of that name already exists.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) fail(errno);
    // Connecting needs write access to the file; its folder is private anyway.
    if (::chmod(address.sun_path, 0600) != 0 || ::listen(fd.get(), SOMAXCONN) != 0) {
        // errno is saved before unlink can overwrite it; removing the file bind just made lets a
        // later attempt bind the same path.
        const int error = errno;
        ::unlink(address.sun_path);
        fail(error);
    }
    return fd;
}

Accepted acceptLocalConnection(int listenFd) {
    Accepted result;
    for (;;) {
        // The new connection is made non-blocking and close-on-exec in the same call.
        result.fd = UniqueFd(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (result.fd.valid()) return result;
        // With nothing pending on the non-blocking listener, or a peer that gave up, the result
        // has neither a descriptor nor a loss; only other errors fill lost with the system text.
        switch (errno) {
            case EINTR:
                continue;
            case EAGAIN:
            case ECONNABORTED:  // the peer gave up before we took it: nothing lost
            case EPROTO:
                return result;
            default:
                result.lost = systemText(errno);
                return result;
        }
    }
}

qint64 peerProcessId(int fd) {
    ucred credentials = {};
    socklen_t size = sizeof(credentials);
    // SO_PEERCRED gives the credentials the peer had when it connected; a failed call, a short
    // answer or a pid of 0 gives -1.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
        return -1;
    return credentials.pid > 0 ? qint64(credentials.pid) : -1;
}

bool isSocketFile(const QString& path) {
    struct stat info = {};
    // A symbolic link to a socket counts as no socket, since lstat looks at the link itself.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

void replaceFile(const QString& path, const QByteArray& bytes) {
    // The temporary file sits beside path so the rename stays within one file system, where it
    // replaces path in one step.
    const QString temporary = path + QStringLiteral(".neu");
    // Removes the temporary file before throwing, so a failed write leaves path as it was.
    const auto fail = [&](int error) {
        QFile::remove(temporary);
        throw std::runtime_error(QStringLiteral("Datei %1 konnte nicht geschrieben werden: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                     .toStdString());
    };
    {
        // The block closes the file before the rename. A failed open, short write or flush is
        // reported as EIO, not with its own error.
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush())
            fail(EIO);
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        fail(errno);
}

}  // namespace Platform
