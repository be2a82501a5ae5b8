/*
 * Gives this process its engine lock folder: the one FIREBIRD_LOCK names, after
 * Platform::privateFolderProblem finds nothing wrong with it, or a new one made by
 * Platform::createPrivateFolder under the temporary folder. m_created marks a folder this object
 * made, and only such a folder is removed when it is destroyed.
 */
#include "EngineLockFolder.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "Platform.h"

namespace {

const char kVariable[] = "FIREBIRD_LOCK";

QString freshFolder() {
    return Platform::createPrivateFolder(QDir::tempPath() + QStringLiteral("/ovFirebird-"));
}

}  // namespace

EngineLockFolder::EngineLockFolder(Fresh) : m_path(freshFolder()), m_created(true) {}

std::unique_ptr<EngineLockFolder> EngineLockFolder::forChildren() {
    return std::unique_ptr<EngineLockFolder>(new EngineLockFolder(Fresh{}));
}

EngineLockFolder::EngineLockFolder() : m_path(qEnvironmentVariable(kVariable)) {
    if (m_path.isEmpty()) {
        m_path = freshFolder();
        m_created = true;
        // Written to the environment so that programs started later without a folder of their own
        // inherit this one.
        qputenv(kVariable, QFile::encodeName(m_path));
        return;
    }
    const QString problem = Platform::privateFolderProblem(m_path);
    if (!problem.isEmpty())
        throw std::runtime_error(
            QStringLiteral("Der Sperrordner der Datenbank %1 (FIREBIRD_LOCK) %2; er muss ein Ordner des "
                           "Benutzers sein, den nur er betreten darf (Zugriffsrechte 0700).")
                .arg(m_path, problem)
                .toStdString());
}

EngineLockFolder::~EngineLockFolder() {
    if (m_created) Platform::removeTree(m_path);
}
