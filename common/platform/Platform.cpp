#include "Platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Platform {

namespace {

QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    // /proc files report size 0, so read until the end instead of by size.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// os-release values follow shell quoting: one pair of quotes, backslash escapes inside.
QString unquoteShellValue(const QByteArray& raw) {
    const QByteArray value = raw.trimmed();
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return QString::fromUtf8(value);
    const char quote = value.front();
    QByteArray out;
    for (qsizetype i = 1; i < value.size() - 1; ++i) {
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size() - 1) ++i;
        out += value[i];
    }
    return QString::fromUtf8(out);
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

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
        if (unit == "kb") return value * 1024;
        return unit.isEmpty() ? value : -1;
    }
    return -1;
}

QString operatingSystemName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        const QString name = prettyNameFromOsRelease(readSmallFile(QString::fromLatin1(path)));
        if (!name.isEmpty()) return name;
    }
    return {};
}

double threadCpuSeconds() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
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
    const qint64 fake = qEnvironmentVariable("OV_FREE_SPACE_BYTES").toLongLong(&faked);
    if (faked && fake >= 0) return fake;
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        throw std::runtime_error(
            QStringLiteral("Der freie Platz auf dem Datenträger von %1 kann nicht ermittelt werden: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                .toStdString());
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

void keepMemoryPrivate() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

bool memoryDumpable() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1; }

QString executableFolder() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QByteArray executableFolderBytes() {
    QByteArray path(4096, '\0');
    const ssize_t size = ::readlink("/proc/self/exe", path.data(), size_t(path.size()));
    if (size <= 0 || size >= path.size()) return {};
    path.truncate(size);
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QString withTrailingSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

namespace {

// Connects to the X server that $DISPLAY and $XAUTHORITY name, as Qt would, and leaves
// again. libxcb is loaded only for this, so the programs without a window never link it;
// without it Qt could not reach an X server either.
bool xServerAnswers() {
    using Connect = void* (*)(const char* display, int* screen);
    using HasError = int (*)(void* connection);
    using Disconnect = void (*)(void* connection);
    void* library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    const auto connectTo = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
    bool answers = false;
    if (connectTo && hasError && disconnect) {
        // Even a failed attempt returns a connection object, which has to be given back.
        void* connection = connectTo(nullptr, nullptr);
        answers = connection && hasError(connection) == 0;
        if (connection) disconnect(connection);
    }
    ::dlclose(library);
    return answers;
}

}  // namespace

bool graphicalSessionAvailable() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    // Set is not enough: a server that is gone or refuses our cookie makes Qt abort.
    return xServerAnswers();
}

QString launcherSocketPath(const QString& AClassName, const QString& ATitle) {
    const QString override = qEnvironmentVariable("OV_MIGMSG_SOCKET");
    if (!override.isEmpty()) return override;

    // A shared folder such as /tmp is no place for it: anybody could create the name first.
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !privateFolderOfThisUser(folder)) return {};

    // The unit separator cannot occur in either name, so no two pairs hash alike by joining.
    const QByteArray key = AClassName.toUtf8() + '\x1f' + ATitle.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return QDir(folder).filePath(
        QStringLiteral("ovmig-%1-%2.sock").arg(getuid()).arg(QString::fromLatin1(hash)));
}

QString childSocketPath() { return qEnvironmentVariable("OV_MIGMSG_SOCKET"); }

bool privateFolderOfThisUser(const QString& folder) { return privateFolderProblem(folder).isEmpty(); }

QString privateFolderProblem(const QString& folder) {
    struct stat info = {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("ist nicht vorhanden oder nicht lesbar (%1)").arg(systemText(errno));
    if (S_ISLNK(info.st_mode)) return QStringLiteral("ist eine symbolische Verknüpfung");
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("ist kein Ordner");
    if (info.st_uid != ::getuid())
        return QStringLiteral("gehört einem anderen Benutzer (Benutzer-ID %1)").arg(info.st_uid);
    if ((info.st_mode & 07777) != 0700)
        return QStringLiteral("hat die Zugriffsrechte %1 statt 0700")
            .arg(int(info.st_mode & 07777), 4, 8, QChar(u'0'));
    return {};
}

QString createPrivateFolder(const QString& prefix) {
    QByteArray name = QFile::encodeName(prefix) + "XXXXXX";
    // mkdtemp creates the folder exclusively with mode 0700, whatever the umask allows.
    if (!::mkdtemp(name.data()))
        throw std::runtime_error(QStringLiteral("Der Ordner %1 kann nicht angelegt werden: %2")
                                     .arg(QFile::decodeName(name), systemText(errno))
                                     .toStdString());
    return QFile::decodeName(name);
}

namespace {

// The names in the folder open at fd, without "." and "..".
bool folderEntries(int fd, QList<QByteArray>& names) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return false;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << name;
    }
    ::closedir(dir);
    return true;
}

// Empties the folder open at fd. An entry is first unlinked as a file (a symbolic link is
// one); only a real folder, opened without following a link, is entered.
bool emptyFolderAt(int fd) {
    QList<QByteArray> names;
    if (!folderEntries(fd, names)) return false;
    bool whole = true;
    for (const QByteArray& name : names) {
        if (::unlinkat(fd, name.constData(), 0) == 0 || errno == ENOENT) continue;
        if (errno != EISDIR) {
            whole = false;
            continue;
        }
        UniqueFd sub(::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.valid()) {
            // Swapped for a link or a file since: that is removed instead, never followed.
            if (::unlinkat(fd, name.constData(), 0) != 0 && errno != ENOENT) whole = false;
            continue;
        }
        if (!emptyFolderAt(sub.get())) whole = false;
        if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
            ::unlinkat(fd, name.constData(), 0) != 0)
            whole = false;
    }
    return whole;
}

}  // namespace

bool removeTree(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return errno == ENOENT;
    const bool emptied = emptyFolderAt(fd.get());
    return ::rmdir(path.constData()) == 0 && emptied;
}

namespace {

// False if path does not fit a socket address.
bool localAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Hands every byte to put (a write or a send), again after an interrupted or partial call;
// false with errno set once put fails.
template <class Put>
bool putAll(const QByteArray& bytes, Put put) {
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t done = put(data, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += done;
        left -= size_t(done);
    }
    return true;
}

}  // namespace

UniqueFd connectLocalSocket(const QString& path, int* error) {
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
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EINTR) return failed(errno);
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return failed(errno);
    return fd;
}

bool sendAll(int fd, const QByteArray& bytes) {
    return putAll(bytes,
                  [fd](const char* data, size_t size) { return ::send(fd, data, size, MSG_NOSIGNAL); });
}

bool receiveByte(int fd, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n == 1) return true;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return false;
    }
}

UniqueFd listenLocalSocket(const QString& path) {
    const auto fail = [&](int error) { throw std::runtime_error(systemText(error).toStdString()); };
    sockaddr_un address;
    if (!localAddress(path, address)) fail(ENAMETOOLONG);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) fail(errno);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) fail(errno);
    // Connecting needs write access to the file; its folder is private anyway.
    if (::chmod(address.sun_path, 0600) != 0 || ::listen(fd.get(), SOMAXCONN) != 0) {
        const int error = errno;
        ::unlink(address.sun_path);
        fail(error);
    }
    return fd;
}

Accepted acceptLocalConnection(int listenFd) {
    Accepted result;
    for (;;) {
        result.fd = UniqueFd(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (result.fd.valid()) return result;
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
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
        return -1;
    return credentials.pid > 0 ? qint64(credentials.pid) : -1;
}

namespace {

// The folder fd names is a real folder of this user that nobody else may enter.
bool privateFolder(int fd) {
    struct stat info = {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 07777) == 0700;
}

// The entries of the folder fd names, without "." and "..".
QList<QByteArray> folderEntries(int fd) {
    QList<QByteArray> names;
    const int own = ::dup(fd);
    if (own < 0) return names;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << name;
    }
    ::closedir(dir);
    return names;
}

}  // namespace

QStringList removeAbandonedSocketFolders(const QString& folder, const QString& prefix,
                                         const QString& socketName) {
    QStringList removed;
    const UniqueFd parent(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) return removed;
    const QByteArray start = QFile::encodeName(prefix);
    const QByteArray socket = QFile::encodeName(socketName);
    for (const QByteArray& name : folderEntries(parent.get())) {
        if (!name.startsWith(start)) continue;
        // Opened without following a link, and judged by what was opened: a folder swapped in
        // between is never the one emptied.
        const UniqueFd candidate(
            ::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!candidate.valid() || !privateFolder(candidate.get())) continue;
        const QList<QByteArray> entries = folderEntries(candidate.get());
        if (entries != QList<QByteArray>{socket}) continue;
        struct stat info = {};
        if (::fstatat(candidate.get(), socket.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISSOCK(info.st_mode))
            continue;
        const QString path = QDir(folder).filePath(QFile::decodeName(name));
        int error = 0;
        // Only a refused connection proves that nobody listens; a full backlog is a listener too.
        if (connectLocalSocket(QDir(path).filePath(socketName), &error).valid() || error != ECONNREFUSED)
            continue;
        if (::unlinkat(candidate.get(), socket.constData(), 0) != 0) continue;
        if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) == 0) removed << path;
    }
    return removed;
}

bool isSocketFile(const QString& path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

FileAccess withoutOthers(unsigned templatePermissions) { return {templatePermissions & 0770, true}; }

unsigned currentUmask() {
    // Read, not set and restored: umask() would change it for every thread meanwhile.
    for (const QByteArray& line : readSmallFile(QStringLiteral("/proc/self/status")).split('\n')) {
        if (!line.startsWith("Umask:")) continue;
        bool ok = false;
        const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok) return mask & 0777;
    }
    return 0077;  // unknown: the strictest mask anybody uses
}

FileAccess databaseAccess(unsigned templatePermissions) {
    return {templatePermissions & 0660 & ~currentUmask(), true};
}

QString openErrorText(int error) {
    if (error == ELOOP)
        return QStringLiteral(
                   "An ihrer Stelle steht eine symbolische Verknüpfung; ihr wird beim Schreiben nicht "
                   "gefolgt (%1).")
            .arg(systemText(error));
    if (error == EPERM)
        return QStringLiteral("Die Datei gehört einem anderen Benutzer; sie wird nicht beschrieben (%1).")
            .arg(systemText(error));
    if (error == EMLINK)
        return QStringLiteral(
                   "Die Datei hat weitere Namen (harte Verknüpfungen); sie wird nicht an ihrer Stelle "
                   "beschrieben (%1).")
            .arg(systemText(error));
    return systemText(error);
}

namespace {

// Sets exact bits on a regular file we own; a device such as /dev/null keeps its own.
bool applyAccess(int fd, FileAccess access) {
    if (!access.exact) return true;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    if (!S_ISREG(info.st_mode) || (info.st_mode & 07777) == access.permissions) return true;
    return ::fchmod(fd, access.permissions) == 0;
}

int openFlags(bool truncate) {
    return O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : 0);
}

bool isRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Refuses a regular file that is not ours or has further names, before a byte is written
// (the file is opened without O_TRUNC first for that): false with errno set.
bool writableInPlace(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) return true;
    if (info.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    if (info.st_nlink > 1) {
        errno = EMLINK;
        return false;
    }
    return true;
}

}  // namespace

UniqueFd openForWriting(const QString& path, FileAccess access, bool truncate, int* error) {
    UniqueFd fd(::open(QFile::encodeName(path).constData(), openFlags(false), access.permissions));
    if (fd.valid() && (!writableInPlace(fd.get()) || !applyAccess(fd.get(), access) ||
                       (truncate && isRegularFile(fd.get()) && ::ftruncate(fd.get(), 0) != 0)))
        fd = UniqueFd();
    if (!fd.valid() && error) *error = errno;
    return fd;
}

bool writeAll(int fd, const QByteArray& bytes) {
    return putAll(bytes, [fd](const char* data, size_t size) { return ::write(fd, data, size); });
}

bool closeFile(UniqueFd fd) { return ::close(fd.release()) == 0; }

namespace {

// A new file beside path under a random name, created exclusively: nothing planted in
// advance can stand at a name nobody knows.
UniqueFd createTemporaryBeside(const QString& path, FileAccess access, QByteArray& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const quint64 random = QRandomGenerator::system()->generate64();
        name = QFile::encodeName(path) + ".neu-" + QByteArray::number(random, 36);
        UniqueFd fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           access.permissions));
        if (fd.valid() || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return UniqueFd();
}

}  // namespace

NewFileBeside::NewFileBeside(const QString& path, FileAccess access) : m_path(path) {
    // The rename would put a file where a device, a folder or a FIFO stands (/dev/full as
    // root): only a file or a link, whose target stays as it is, is replaced.
    struct stat existing {};
    if (::lstat(QFile::encodeName(path).constData(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISLNK(existing.st_mode))
        throw std::runtime_error(
            QStringLiteral(
                "Datei %1 konnte nicht geschrieben werden: an ihrer Stelle steht keine gewöhnliche Datei")
                .arg(path)
                .toStdString());
    m_fd = createTemporaryBeside(path, access, m_temporary);
    if (!m_fd.valid()) {
        const int error = errno;
        m_temporary.clear();  // not ours
        fail(error);
    }
    struct stat info {};
    if (::fstat(m_fd.get(), &info) != 0) fail(errno);
    if (info.st_uid != ::geteuid() || info.st_nlink != 1) fail(EPERM);
    if (!applyAccess(m_fd.get(), access)) fail(errno);
}

NewFileBeside::~NewFileBeside() {
    if (!m_temporary.isEmpty()) ::unlink(m_temporary.constData());
}

void NewFileBeside::fail(int error) {
    if (!m_temporary.isEmpty()) ::unlink(m_temporary.constData());
    m_temporary.clear();
    m_fd = UniqueFd();
    throw std::runtime_error(QStringLiteral("Datei %1 konnte nicht geschrieben werden: %2")
                                 .arg(m_path, openErrorText(error))
                                 .toStdString());
}

void NewFileBeside::write(const QByteArray& bytes) {
    if (!writeAll(m_fd.get(), bytes)) fail(errno);
}

void NewFileBeside::commit() {
    // close reports a delayed write error (NFS, a full quota) that write did not.
    if (!closeFile(std::move(m_fd))) fail(errno);
    if (::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0) fail(errno);
    m_temporary.clear();
}

void replaceFile(const QString& path, const QByteArray& bytes, FileAccess access) {
    NewFileBeside file(path, access);
    file.write(bytes);
    file.commit();
}

QString othersMayChange(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0) return {};
    QString prefix;
    if (S_ISLNK(info.st_mode)) {
        if (::stat(name.constData(), &info) != 0)
            return QStringLiteral("ist eine symbolische Verknüpfung, deren Ziel nicht erreichbar ist (%1)")
                .arg(systemText(errno));
        prefix = QStringLiteral("ist eine symbolische Verknüpfung, und ihr Ziel ");
    }
    if (info.st_uid != ::getuid() && info.st_uid != 0)
        return prefix + QStringLiteral("gehört einem anderen Benutzer (Benutzer-ID %1)").arg(info.st_uid);
    if ((info.st_mode & 0022) != 0)
        return prefix +
               QStringLiteral("darf auch von anderen Benutzern beschrieben werden (Zugriffsrechte %1)")
                   .arg(int(info.st_mode & 07777), 4, 8, QChar(u'0'));
    return {};
}

bool belongsToAnotherUser(const QString& path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid != ::geteuid();
}

QByteArray readRegularFile(const QString& path) {
    const auto fail = [&](const QString& why) {
        throw std::runtime_error(
            QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(path, why).toStdString());
    };
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) fail(openErrorText(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail(systemText(errno));
    if (!S_ISREG(info.st_mode)) fail(QStringLiteral("Sie ist keine gewöhnliche Datei."));
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(systemText(errno));
        if (n == 0) return bytes;
        bytes.append(buffer, n);
    }
}

bool isSymbolicLink(const QString& path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

int filePermissions(const QString& path) {
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 07777);
}

void removeOthersAccess(const QString& path) {
    const auto fail = [&](int error) {
        throw std::runtime_error(QStringLiteral("Die Zugriffsrechte der Datei %1 können nicht eingeschränkt "
                                                "werden: %2")
                                     .arg(path, openErrorText(error))
                                     .toStdString());
    };
    // O_NONBLOCK: a FIFO put there must not hold us; it is no regular file and stays as it is.
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) fail(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail(errno);
    if (S_ISREG(info.st_mode) && (info.st_mode & 0007) != 0 && ::fchmod(fd.get(), info.st_mode & 07770) != 0)
        fail(errno);
}

}  // namespace Platform
