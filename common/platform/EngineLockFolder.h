// The embedded engine keeps its lock and trace files in the folder FIREBIRD_LOCK names,
// else in /tmp/firebird, which any user can create first and fill with links. Every
// program of a run therefore works in a private folder (mode 0700, a name nobody can
// guess): a program started without one creates its own; the launcher hands the programs
// it starts a fresh one of their own for each run, and they check it again before their
// first database call. Not the launcher's own folder: a program it has to kill inside the
// engine may leave that folder's shared mutex held, and every later user of the folder,
// the launcher on its way out among them, would wait for it for ever.
#pragma once

#include <QString>
#include <memory>

class EngineLockFolder final {
public:
    // Uses the folder FIREBIRD_LOCK names when it is a private folder of this user (its own,
    // mode 0700, no symbolic link), or creates one in the temporary folder and names it in
    // FIREBIRD_LOCK. Throws std::runtime_error with a German line naming the folder and what
    // is wrong with it.
    EngineLockFolder();
    EngineLockFolder(const EngineLockFolder&) = delete;
    EngineLockFolder& operator=(const EngineLockFolder&) = delete;
    // A new private folder for the programs this process starts, to be handed to them in
    // their FIREBIRD_LOCK; this process's own stays as it is. Throws std::runtime_error.
    static std::unique_ptr<EngineLockFolder> forChildren();
    // Removes a folder this object created (its programs have ended by then).
    ~EngineLockFolder();

    const QString& path() const { return m_path; }
    bool created() const { return m_created; }

private:
    struct Fresh {};
    explicit EngineLockFolder(Fresh);

    QString m_path;
    bool m_created = false;
};
