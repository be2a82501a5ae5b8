#include "Damage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <stdexcept>

namespace damage {

namespace {

// Runs "ro-run.sh METHOD FOLDER SOCKET PROGRAM ARGS...": METHOD bind mounts the folder
// read-only in a mount namespace of the program's own; caps takes from root the
// capabilities that let it write past the permission bits (the caller makes the folder
// 0555 meanwhile). SOCKET, unless "-", replaces the progress-message socket (a launcher
// must be able to listen outside the folder).
const char kWrapper[] = R"(#!/bin/sh
method=$1 dir=$2 socket=$3
shift 3
[ "$socket" = - ] || export OV_MIGMSG_SOCKET="$socket"
case $method in
bind) exec unshare -m sh -c 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@"' "$dir" "$@" ;;
caps) exec setpriv --bounding-set -dac_override,-dac_read_search "$@" ;;
esac
exit 127
)";

const QString kWrapperName = QStringLiteral("ro-run.sh");

// "full-run.sh FOLDER PROGRAM ARGS...": FOLDER/logfs becomes a tmpfs of one page (a file on it
// takes 4096 bytes at most), then PROGRAM runs; 126 when the tmpfs cannot be mounted.
// The log is a file of a tiny tmpfs mounted over the real one (the programs refuse a
// symbolic link in its place), seen only inside the program's own mount namespace.
const char kFullDiskWrapper[] = R"(#!/bin/sh
exec unshare -m sh -c 'd=$0 log=$1
shift
mount -t tmpfs -o size=4k tmpfs "$d/logfs" 2>/dev/null || exit 126
: > "$d/logfs/$log" && : > "$d/$log" || exit 126
mount --bind "$d/logfs/$log" "$d/$log" 2>/dev/null || exit 126
exec "$@"' "$@"
)";

const QString kFullDiskWrapperName = QStringLiteral("full-run.sh");

void setFolderWritable(const QString& folder, bool writable) {
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::ExeOther |
                                      (writable ? QFile::WriteOwner : QFile::Permissions()));
}

// True when METHOD really keeps the program from creating a file in the folder.
bool methodWorks(const Installation& inst, const QString& method) {
    QProcess probe;
    probe.start(
        inst.path(kWrapperName),
        {method, inst.root(), QStringLiteral("-"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
         QStringLiteral("if touch \"$0/ro-probe\" 2>/dev/null; then rm -f \"$0/ro-probe\"; exit 1; fi"),
         inst.root()});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

}  // namespace

QByteArray cut(const QByteArray& bytes, qsizetype n) { return bytes.left(n); }

QByteArray encoded(const QByteArray& latin1, QStringConverter::Encoding encoding, bool mark) {
    QStringEncoder encoder(encoding,
                           mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Stateless);
    return encoder.encode(QString::fromLatin1(latin1));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + path).toStdString());
    return f.readAll();
}

QByteArray flipBit(QByteArray bytes, qsizetype offset, int bit) {
    bytes[offset] = char(quint8(bytes[offset]) ^ (1u << bit));
    return bytes;
}

std::optional<Installation::Run> runWithReadOnlyFolder(const Installation& inst, const QString& program,
                                                       const QStringList& args, QString* why,
                                                       const QString& socket) {
    inst.writeFile(kWrapperName, kWrapper);
    QFile::setPermissions(inst.path(kWrapperName), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString method : {QStringLiteral("bind"), QStringLiteral("caps")}) {
        const bool caps = method == QLatin1String("caps");
        if (caps) setFolderWritable(inst.root(), false);
        if (methodWorks(inst, method)) {
            Installation::Run run =
                inst.run(kWrapperName,
                         QStringList{method, inst.root(), socket.isEmpty() ? QStringLiteral("-") : socket,
                                     inst.path(program)} +
                             args,
                         socket.isEmpty());
            if (caps) setFolderWritable(inst.root(), true);
            return run;
        }
        if (caps) setFolderWritable(inst.root(), true);
    }
    if (why)
        *why = QStringLiteral(
            "neither a read-only bind mount (unshare -m, needs CAP_SYS_ADMIN) nor dropping "
            "CAP_DAC_OVERRIDE (setpriv) keeps a program from writing into a folder here");
    return std::nullopt;
}

std::optional<Installation::Run> runWithFullLogDisk(const Installation& inst, const QString& program,
                                                    const QString& logName, QString* why) {
    inst.writeFile(kFullDiskWrapperName, kFullDiskWrapper);
    QFile::setPermissions(inst.path(kFullDiskWrapperName),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(inst.path(QStringLiteral("logfs")));
    QFile::remove(inst.path(logName));
    QProcess probe;
    probe.start(inst.path(kFullDiskWrapperName), {inst.root(), logName, QStringLiteral("/bin/true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        if (why)
            *why =
                QStringLiteral("no tmpfs in a mount namespace of its own (unshare -m, needs CAP_SYS_ADMIN)");
        return std::nullopt;
    }
    return inst.run(kFullDiskWrapperName, QStringList{inst.root(), logName, inst.path(program)});
}

}  // namespace damage
