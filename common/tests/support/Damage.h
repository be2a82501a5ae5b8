// Damaged installations for the tests that prove every program ends cleanly on bad files
// (on copies of the sample installation, Installation::demo): the damage a table of cases
// does to one file, bit flips, and running a program on a folder it cannot write to.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <functional>
#include <optional>

#include "Installation.h"

namespace damage {

// One row of a table of damaged files: what is done to which file of the installation, and a
// text the run's log holds before its failure line ("" when the engine's own message is all).
struct FileCase {
    const char* name;
    const char* file;  // relative to the installation folder
    std::function<QByteArray(const QByteArray&)> damage;
    const char* cause;
};

// The first n bytes: a file cut short.
QByteArray cut(const QByteArray& bytes, qsizetype n);
// Latin-1 text in another encoding, with or without its byte-order mark.
QByteArray encoded(const QByteArray& latin1, QStringConverter::Encoding encoding, bool mark);

QByteArray readFile(const QString& path);
// bytes with bit (0..7) of the byte at offset inverted.
QByteArray flipBit(QByteArray bytes, qsizetype offset, int bit);

// Runs an installed program while its installation folder is read-only for it (a
// read-only bind mount in a mount namespace of its own, or else the program running as
// root without the capabilities that let it write past the permission bits: the tests run
// as root). nullopt, with the reason in why, when this machine offers neither. A program
// that listens for progress messages itself (the launcher) gets a socket path outside the
// folder; without one, the run's own receiver listens, as Installation::run does.
std::optional<Installation::Run> runWithReadOnlyFolder(const Installation& inst, const QString& program,
                                                       const QStringList& args, QString* why,
                                                       const QString& socket = QString());

// Runs an installed copy program whose log (logName in the installation folder) lies on a disk
// that is full after its first 4096 bytes: a tmpfs of one page in a mount namespace of the
// program's own, mounted over the log file. nullopt, with the reason in why, when this
// machine cannot mount one. The log is gone with the namespace afterwards.
std::optional<Installation::Run> runWithFullLogDisk(const Installation& inst, const QString& program,
                                                    const QString& logName, QString* why);

}  // namespace damage
