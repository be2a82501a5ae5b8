// Every program of the suite uses the Firebird installation in <program folder>/firebird3:
// the aliases of its databases.conf and its character set files. Must run before the
// first database call of the process.
#pragma once

#include <QString>

void UseInstallationFirebird(const QString& appFolder);
