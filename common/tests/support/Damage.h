// Damaged installations for the tests that prove every program ends cleanly on bad files:
// copies of the sample installation, bit flips, and running a program on a folder it
// cannot write to.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "Installation.h"

namespace damage {

// A fresh copy of the sample installation (built once per test program and builder
// arguments, see Installation::demo) with its new databases prepared as the launcher
// prepares them.
std::unique_ptr<Installation> sampleCopy(const QStringList& builderArgs = {});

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
// program's own, reached through a symbolic link. nullopt, with the reason in why, when this
// machine cannot mount one. The log is gone with the namespace afterwards.
std::optional<Installation::Run> runWithFullLogDisk(const Installation& inst, const QString& program,
                                                    const QString& logName, QString* why);

}  // namespace damage
