// The sample installation of demo/ as every test gets it: tools/make-install.sh builds it with
// the programs of the build, once per set of inputs. Building takes seconds and ctest runs
// every test in a process of its own, so each build is kept beside the tests
// (tests/sample-installation/ of the build) under a name made from all it is built from: the
// builder and its arguments, the files of demo/, the programs and ovmapc, and the day (its
// dates are relative to the day of the build).
#pragma once

#include <QString>
#include <QStringList>

// The folder of the kept build; tests copy it and never change it. Throws std::runtime_error
// with the builder's output when the build fails.
QString sampleInstallation(const QStringList& builderArgs = {});

// A copy of it in target (created when missing), with every file's mode and time.
void copySampleInstallation(const QString& target, const QStringList& builderArgs = {});
