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

private:
    int m_fd = -1;
};

inline constexpr char kLauncherClassName[] = "TMigMainForm";
inline constexpr char kLauncherTitle[] = "Orvanto Migration";

// PRETTY_NAME of /etc/os-release (else /usr/lib/os-release); empty if neither names one.
QString operatingSystemName();

// MemAvailable of /proc/meminfo in bytes. Throws std::runtime_error if it cannot be read.
qint64 availableMemory();

// Bytes free for this user on the file system that holds path. Throws std::runtime_error
// naming the path if that cannot be found out. The environment variable
// OV_FREE_SPACE_BYTES, when set to a number, is returned instead: tests fake a full disk.
qint64 freeDiskSpace(const QString& path);

// Absolute folder of the running executable, without a trailing slash.
QString executableFolder();

// folder with the path delimiter at its end, added unless it is there already.
QString withTrailingSlash(const QString& folder);

// Writes bytes into a new file beside path and puts it in place of path in one rename, so a
// reader sees the old file or the new one, never part of one. No fsync: that would flush
// every dirty page of the file system with it (a freshly loaded database among them).
// Throws std::runtime_error naming the path and the system error.
void replaceFile(const QString& path, const QByteArray& bytes);

// Path of the local socket the launcher listens on and the copy programs send to: a file
// in $XDG_RUNTIME_DIR named after the user id and a hash of the window class name and
// title, so a receiver with another title or class gets its own address. Empty without a
// runtime folder: the launcher then listens in a private folder of its own and hands that
// path to its children (see MigMessageServer::listenForChildren).
//
// The environment variable OV_MIGMSG_SOCKET, when set to a full path, replaces the derived
// path for every call. The launcher sets it for the programs it starts; test runs set it to
// give launcher and copy programs one private path so that they can run side by side.
QString launcherSocketPath(const QString& AClassName = QString::fromLatin1(kLauncherClassName),
                           const QString& ATitle = QString::fromLatin1(kLauncherTitle));

// True when path names a Unix-domain socket file (not following a symbolic link).
bool isSocketFile(const QString& path);

// Whether a window can be shown: a platform chosen by QT_QPA_PLATFORM, a Wayland display,
// or an X display whose local socket exists (a remote one is taken on trust). Without one,
// Qt's window system start aborts the process.
bool graphicalSessionAvailable();

// Parsers behind the functions above, taking the file contents.
QString prettyNameFromOsRelease(const QByteArray& osRelease);
// -1 if the contents hold no readable MemAvailable line.
qint64 memAvailableFromMeminfo(const QByteArray& meminfo);

}  // namespace Platform
