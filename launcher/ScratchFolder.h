// The private folder a rehearsal runs in: copies of the old main database and of the empty
// new databases in its db/, the engine's files in its firebird3/ with a databases.conf whose
// aliases lead to its own databases (the security database among them), so that nothing the
// copy programs do reaches the installation. It lies in the installation's db/ or in the
// temporary folder, whichever has more room (the copies of the old databases and the new
// ones together need about twice their size), is 0700 with a name nobody can guess, and goes
// when the object goes; what a killed launcher left behind goes at the next start.
#pragma once

#include <QString>

#include "LauncherFolders.h"

// The start of every scratch folder's name, and the file in it that names the installation
// it belongs to: a folder of the temporary folder with both is removed as a leftover.
inline const QString kScratchPrefix = QStringLiteral("ovProbelauf-");
inline const QString kScratchOwnerFile = QStringLiteral("Installation");

class ScratchFolder final {
public:
    // Throws std::runtime_error naming what could not be created or copied (the folder is
    // removed again then).
    explicit ScratchFolder(const LauncherFolders& installation);
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    // The scratch folder as an installation: inst is the folder itself (ending with "/"),
    // db its copies; the scripts stay the installation's.
    const LauncherFolders& folders() const { return m_folders; }
    QString path() const { return m_folders.inst; }

    // Removes the scratch folders of earlier rehearsals of this installation (the caller holds
    // the installation's lock, so none of them is in use). Never throws.
    static void removeLeftovers(const LauncherFolders& installation);

    // Where the scratch folder will lie (ending with "/"): db/ or the temporary folder.
    static QString placeFor(const LauncherFolders& installation);

private:
    void writeAliases() const;

    // The folder itself, removed with everything in it by a walk that follows no link, also
    // when the constructor fails after creating it.
    struct OwnedFolder {
        QString path;
        ~OwnedFolder();
    };

    OwnedFolder m_dir;
    LauncherFolders m_folders;
};
