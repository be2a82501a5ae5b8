/*
 * Overwrites any FIREBIRD value the process inherited with the firebird3 folder inside appFolder.
 */
#include "FirebirdRoot.h"

#include <QDir>

void UseInstallationFirebird(const QString& appFolder) {
    qputenv("FIREBIRD", QDir(appFolder).filePath(QStringLiteral("firebird3")).toLocal8Bit());
}
