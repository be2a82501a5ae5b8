#include "Platform.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QString executableFolder() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString withTrailingSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

bool graphicalSessionAvailable() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) return false;
    // ":N" or ":N.S" is a local server listening on /tmp/.X11-unix/XN; anything with a host is not checked.
    if (!display.startsWith(u':')) return true;
    const QString number = display.mid(1).section(u'.', 0, 0);
    return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X") + number);
}

QString launcherSocketPath(const QString& AClassName, const QString& ATitle) {
    const QString override = qEnvironmentVariable("OV_MIGMSG_SOCKET");
    if (!override.isEmpty()) return override;

    // A shared folder such as /tmp is no place for it: anybody could create the name first.
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};

    // The unit separator cannot occur in either name, so no two pairs hash alike by joining.
    const QByteArray key = AClassName.toUtf8() + '\x1f' + ATitle.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return QDir(folder).filePath(
        QStringLiteral("ovmig-%1-%2.sock").arg(getuid()).arg(QString::fromLatin1(hash)));
}

bool isSocketFile(const QString& path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

void replaceFile(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".neu");
    const auto fail = [&](int error) {
        QFile::remove(temporary);
        throw std::runtime_error(QStringLiteral("Datei %1 konnte nicht geschrieben werden: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                     .toStdString());
    };
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush())
            fail(EIO);
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        fail(errno);
}

}  // namespace Platform
