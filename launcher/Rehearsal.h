// One rehearsal ("Probelauf") of the launcher: the start-up check without a change to the
// installation, the room for its copies checked and named before any is made, the scratch
// folder with its copies, the structure update rehearsed on the copy of the old main
// database when that is too old, and at the end Probelauf.txt in the installation folder,
// after which the scratch folder goes. Every rehearsal that ends, however far it got, replaces
// Probelauf.txt. The copy programs themselves are run by MigrationControl, told where by
// scratch(). The programs' logs outlive the scratch folder in a private folder of their own
// until the object goes, for the information page and the mail.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "LauncherFolders.h"
#include "ScratchFolder.h"
#include "StartupCheck.h"

class Rehearsal final {
public:
    // Asked when the room for the copies looks too small (the text names the folder and both
    // figures): true to go on all the same.
    using SpaceQuestion = std::function<bool(const QString& text)>;

    explicit Rehearsal(LauncherFolders installation);
    Rehearsal(const Rehearsal&) = delete;
    Rehearsal& operator=(const Rehearsal&) = delete;
    ~Rehearsal();

    // The start-up check: the files, the room for the copies, then (in the scratch folder it
    // creates) the structure version of the copy. Nothing in the installation is written.
    // Whatever stops it is kept for the report and returns StartPage::CannotStart.
    StartPage check(const StartupCheck::LineSink& addInfoLine, const StartupCheck::LineSink& showError,
                    const SpaceQuestion& confirmShortSpace);
    // The room was too small and the rehearsal went on all the same.
    bool shortSpaceAccepted() const { return m_shortSpaceAccepted; }

    // Runs the updater on the copy, waiting for it in an event loop; its problems are in
    // its list. The copies then migrate from that copy, whatever became of it.
    void rehearseUpdate(const StartupCheck::LineSink& showError);
    bool updateRehearsed() const { return m_updateRehearsed; }

    // Null before check() created it and after finish().
    const ScratchFolder* scratch() const { return m_scratch.get(); }

    // The copy programs have been started (until then the report says that none ran).
    void setProgramsStarted() { m_programsStarted = true; }
    // Something the launcher met that ends or mars the rehearsal, for the report.
    void addProblem(const QString& text) { m_problems << text; }

    // Writes Probelauf.txt from the lists in the scratch folder and removes the folder; once
    // only, later calls do nothing. Throws std::runtime_error when the report cannot be
    // written: the folder goes all the same, the lines then name that failure as a problem,
    // and no earlier Probelauf.txt stays in place (see WriteRehearsalReport).
    void finish(bool cancelled);
    bool finished() const { return m_finished; }
    // The report's lines once finish() has run.
    const QStringList& reportLines() const { return m_lines; }
    // Its last line: kRehearsalClean or the number of problems.
    QString outcome() const { return m_lines.isEmpty() ? QString() : m_lines.last(); }
    bool clean() const;

    // After finish(): the folder (ending with "/") with the logs and the verification report
    // the programs wrote in the rehearsal, under their usual names; empty when it could not
    // be made.
    QString logFolder() const;

private:
    bool roomForCopies(const StartupCheck::LineSink& addInfoLine, const SpaceQuestion& confirmShortSpace);
    void keepLogs();

    LauncherFolders m_installation;
    std::unique_ptr<ScratchFolder> m_scratch;
    std::unique_ptr<QTemporaryDir> m_logs;
    bool m_updateRehearsed = false;
    bool m_shortSpaceAccepted = false;
    bool m_programsStarted = false;
    bool m_finished = false;
    QStringList m_problems;
    QStringList m_lines;
};
