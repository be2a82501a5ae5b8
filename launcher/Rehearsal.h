// One rehearsal ("Probelauf") of the launcher: the start-up check without a change to the
// installation, the scratch folder with its copies, the structure update rehearsed on the
// copy of the old main database when that is too old, and at the end Probelauf.txt in the
// installation folder, after which the scratch folder goes. The copy programs themselves
// are run by MigrationControl, told where by scratch().
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "LauncherFolders.h"
#include "ScratchFolder.h"
#include "StartupCheck.h"

class Rehearsal final {
public:
    explicit Rehearsal(LauncherFolders installation);
    Rehearsal(const Rehearsal&) = delete;
    Rehearsal& operator=(const Rehearsal&) = delete;
    ~Rehearsal();

    // The start-up check: the files, then (in the scratch folder it creates) the structure
    // version of the copy. Nothing in the installation is written. Throws what
    // ScratchFolder throws.
    StartPage check(const StartupCheck::LineSink& addInfoLine, const StartupCheck::LineSink& showError);

    // Runs the updater on the copy, waiting for it in an event loop; its problems are in
    // its list. The copies then migrate from that copy, whatever became of it.
    void rehearseUpdate(const StartupCheck::LineSink& showError);
    bool updateRehearsed() const { return m_updateRehearsed; }

    // Null before check() created it and after finish().
    const ScratchFolder* scratch() const { return m_scratch.get(); }

    // Writes Probelauf.txt from the lists in the scratch folder and removes the folder.
    // Throws std::runtime_error when the report cannot be written (the folder goes all the same).
    void finish(bool cancelled);
    // The report's lines once finish() has run.
    const QStringList& reportLines() const { return m_lines; }
    // Its last line: kRehearsalClean or the number of problems.
    QString outcome() const { return m_lines.isEmpty() ? QString() : m_lines.last(); }
    bool clean() const;

private:
    LauncherFolders m_installation;
    std::unique_ptr<ScratchFolder> m_scratch;
    bool m_updateRehearsed = false;
    QStringList m_lines;
};
