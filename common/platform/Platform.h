// The operating-system facts the suite asks for, in one place: the product name of the
// system, its free memory, the folder of the running program and the address on which the
// launcher receives progress messages.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <utility>

namespace Platform {

// Owns one POSIX file descriptor and closes it; -1 means none.
class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Hands the descriptor to a new owner.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

inline constexpr char kLauncherClassName[] = "TMigMainForm";
inline constexpr char kLauncherTitle[] = "Orvanto Migration";

// PRETTY_NAME of /etc/os-release (else /usr/lib/os-release); empty if neither names one.
QString operatingSystemName();

// MemAvailable of /proc/meminfo in bytes. Throws std::runtime_error if it cannot be read.
qint64 availableMemory();

// The processor seconds the calling thread has used so far.
double threadCpuSeconds();

// Bytes free for this user on the file system that holds path. Throws std::runtime_error
// naming the path if that cannot be found out. The environment variable
// OV_FREE_SPACE_BYTES, when set to a number, is returned instead: tests fake a full disk.
qint64 freeDiskSpace(const QString& path);

// Takes this process out of core dumps and out of reach of other processes of the user
// (ptrace, /proc/<pid>/mem and environ): its memory holds DbPassword and customer data.
// Programs call it first thing in main; it holds until the program executes another.
void keepMemoryPrivate();
// Whether this process may still dump core (false once keepMemoryPrivate has run).
bool memoryDumpable();

// Absolute folder of the running executable, without a trailing slash.
QString executableFolder();

// The same folder as the file system names it, byte for byte: a name that is not UTF-8
// has no QString.
QByteArray executableFolderBytes();

// folder with the path delimiter at its end, added unless it is there already.
QString withTrailingSlash(const QString& folder);

// ---- Files the programs write in the installation folder. None is ever opened through a
// symbolic link at its own name: a link planted there would send the bytes to any file the
// user may write.

// Who may use a file the programs create: what the umask allows (logs, the report), or
// exactly the given bits, set even on a file that was there before (data, the lock file).
struct FileAccess {
    unsigned permissions = 0666;
    bool exact = false;
};
inline constexpr FileAccess kAsUmaskAllows{0666, false};
inline constexpr FileAccess kOwnerOnly{0600, true};
// A database copy: its template's bits without those of other users.
FileAccess withoutOthers(unsigned templatePermissions);
// A database copy: its template's read and write bits for the user and the group, less
// what the umask forbids.
FileAccess databaseAccess(unsigned templatePermissions);
// The file mode creation mask of this process.
unsigned currentUmask();

// The text for an error while opening path for writing: the system's text, or a German
// line when a symbolic link stands where the file belongs, the file belongs to another
// user (EPERM) or has further names (EMLINK).
QString openErrorText(int error);

// Opens path for writing (close-on-exec, never through a symbolic link), creating it with
// access if it is missing; truncate empties it. A regular file that belongs to another
// user, or that has more than one name (a hard link would carry the bytes elsewhere), is
// refused with EPERM or EMLINK. Invalid on failure, with errno in *error.
UniqueFd openForWriting(const QString& path, FileAccess access, bool truncate, int* error = nullptr);

// A new file beside path, under a name nobody can guess and created exclusively (so it is
// this user's own, as fstat confirms), that takes the place of path in one rename when
// commit() is called; a symbolic link or a hard-linked file at path is replaced, never
// written through. Dropped without commit(), the new file is removed.
class NewFileBeside final {
public:
    // Throws std::runtime_error naming path and the system error.
    NewFileBeside(const QString& path, FileAccess access);
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;
    ~NewFileBeside();

    int fd() const { return m_fd.get(); }
    // Writes every byte; throws std::runtime_error naming path and the system error.
    void write(const QByteArray& bytes);
    // Closes the file (reporting a delayed write error) and renames it over path. Throws
    // std::runtime_error naming path and the system error.
    void commit();

private:
    [[noreturn]] void fail(int error);

    QString m_path;
    QByteArray m_temporary;
    UniqueFd m_fd;
};

// Writes bytes into a new file beside path (a name nobody can guess, created exclusively)
// and puts it in place of path in one rename, so a reader sees the old file or the new
// one, never part of one; a symbolic link at path is replaced, not followed. No fsync:
// that would flush every dirty page of the file system with it (a freshly loaded database
// among them). Throws std::runtime_error naming the path and the system error.
void replaceFile(const QString& path, const QByteArray& bytes, FileAccess access = kAsUmaskAllows);

// Writes every byte to fd; false with errno set on failure.
bool writeAll(int fd, const QByteArray& bytes);
// Closes fd; false with errno set when the system reports an error of a delayed write.
bool closeFile(UniqueFd fd);

// What would let other users change what lies at path, in German ("gehört einem anderen
// Benutzer ...", "darf auch von anderen Benutzern beschrieben werden ..."); empty when it
// belongs to this user or to root and neither its group nor others may write to it. A
// symbolic link is judged by what it leads to; nothing at path is no problem here.
QString othersMayChange(const QString& path);

// Whether what stands at path (not followed) belongs to another user than this process's.
bool belongsToAnotherUser(const QString& path);
// The bytes of the regular file at path, read through one descriptor opened without
// following a symbolic link (a FIFO put there does not hold the reader). Throws
// std::runtime_error with a German line naming the path when a link stands there, the file
// is no regular file or cannot be read.
QByteArray readRegularFile(const QString& path);

// Whether path itself is a symbolic link (it is not followed).
bool isSymbolicLink(const QString& path);
// The permission bits of the file at path (that a link points to); -1 if there is none.
int filePermissions(const QString& path);
// Takes every access of other users away from the regular file at path (not through a
// link). Throws std::runtime_error naming the path and the system error.
void removeOthersAccess(const QString& path);

// Path of the local socket the launcher listens on: a file in $XDG_RUNTIME_DIR named after
// the user id and a hash of the window class name and title, so a receiver with another
// title or class gets its own address. Empty without a usable runtime folder: the launcher
// then listens in a private folder of its own (see MigMessageServer::listenForChildren).
// Either way it hands the path to the programs it starts as OV_MIGMSG_SOCKET.
//
// The environment variable OV_MIGMSG_SOCKET, when set to a full path, replaces the derived
// path for every call. Test runs set it to give launcher and copy programs one private path
// so that they can run side by side.
QString launcherSocketPath(const QString& AClassName = QString::fromLatin1(kLauncherClassName),
                           const QString& ATitle = QString::fromLatin1(kLauncherTitle));

// The socket named by OV_MIGMSG_SOCKET, the only place the copy programs send to; empty
// when it is not set (a program started by hand only logs).
QString childSocketPath();

// Whether folder may hold the progress socket: a real folder (no symbolic link) that
// belongs to this user and that nobody else may enter (mode 0700). After su without "-",
// $XDG_RUNTIME_DIR still names the other user's folder.
bool privateFolderOfThisUser(const QString& folder);
// What keeps folder from being such a private folder, in German ("ist eine symbolische
// Verknüpfung", ...); empty when it is one. The folder itself is looked at, never a link's
// target.
QString privateFolderProblem(const QString& folder);
// Creates a new folder of mode 0700 named prefix followed by random characters (prefix
// holds the parent folder). Throws std::runtime_error naming it and the system error.
QString createPrivateFolder(const QString& prefix);
// Removes folder and everything below it without ever following a symbolic link: each
// level is opened relative to the one above it, as a folder and without following a link,
// so a folder swapped for a link meanwhile is unlinked, never entered. False when something
// could not be removed.
bool removeTree(const QString& folder);

// Removes the private socket folders that killed launchers of this user left in folder:
// the entries whose name starts with prefix that are real folders (no link) of this user
// with mode 0700 and hold nothing but socketName, a socket nobody listens on. A folder of
// a launcher that still runs answers on its socket and stays; a folder with anything else
// in it stays. Returns the folders removed.
QStringList removeAbandonedSocketFolders(const QString& folder, const QString& prefix,
                                         const QString& socketName);

// True when path names a Unix-domain socket file (not following a symbolic link).
bool isSocketFile(const QString& path);

// ---- Local (Unix-domain) stream sockets of the progress channel

// Connected to the socket at path (a blocking descriptor); invalid if nobody listens there
// or the listener takes no more connections, with the errno value in *error.
UniqueFd connectLocalSocket(const QString& path, int* error = nullptr);
// Writes every byte; false if the peer is gone. Never raises SIGPIPE.
bool sendAll(int fd, const QByteArray& bytes);
// Waits at most limitMs for one byte from fd; false on the limit, a closed peer or an error.
bool receiveByte(int fd, int limitMs);
// A non-blocking socket listening at path, owner-only (0600). Throws std::runtime_error
// with the system's text.
UniqueFd listenLocalSocket(const QString& path);

// One attempt to take a pending connection from a listening socket.
struct Accepted {
    UniqueFd fd;   // valid: a new connection (non-blocking, closed on exec)
    QString lost;  // the system's text when the listener itself failed (too many open files)
};
Accepted acceptLocalConnection(int listenFd);
// The process id of the peer that connected (SO_PEERCRED), -1 if unknown.
qint64 peerProcessId(int fd);

// Whether a window can be shown: a platform chosen by QT_QPA_PLATFORM, a Wayland display,
// or an X display that accepts a connection with the user's credentials (tried once, the
// way Qt will connect). Without one, Qt's window system start aborts the process.
bool graphicalSessionAvailable();

// Parsers behind the functions above, taking the file contents.
QString prettyNameFromOsRelease(const QByteArray& osRelease);
// -1 if the contents hold no readable MemAvailable line.
qint64 memAvailableFromMeminfo(const QByteArray& meminfo);

}  // namespace Platform
