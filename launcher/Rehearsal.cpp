/*
 * Carries one rehearsal from check to report. check runs the file check, the room check and the
 * version read on a scratch copy. rehearseUpdate runs the updater on that copy in a nested event
 * loop. finish reads the programs' problem lists, keeps their logs, drops the scratch folder and
 * writes the report. Every problem the launcher meets goes through addProblem into the report's
 * preparation section.
 */
#include "Rehearsal.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include "CheckReport.h"
#include "DbUpdateRun.h"
#include "Platform.h"
#include "RehearsalReport.h"
#include "SpaceCheck.h"

namespace {

// What the programs of a rehearsal write besides their problem lists.
const char* const kKeptFiles[] = {"ovData.log", "ovImage.log", "dbupd.log", "Pruefbericht.txt"};

}  // namespace

Rehearsal::Rehearsal(LauncherFolders installation) : m_installation(std::move(installation)) {}

Rehearsal::~Rehearsal() = default;

StartPage Rehearsal::check(const StartupCheck::LineSink& addInfoLine, const StartupCheck::LineSink& showError,
                           const SpaceQuestion& confirmShortSpace) {
    QStringList found;
    // Non-empty lines are gathered so that the problem text can quote what the check found; every
    // line, empty or not, still reaches the caller.
    StartupCheck files(m_installation, [&](const QString& line) {
        if (!line.isEmpty()) found << line;
        addInfoLine(line);
    });
    // A failed file check stops before any scratch folder exists, so finish later has no lists to
    // read.
    if (!files.CheckFilesUnchanged()) {
        addInfoLine(kCannotStart);
        addProblem(QStringLiteral("Die Prüfung der Installation lässt keinen Probelauf zu: %1")
                       .arg(found.join(QStringLiteral(" "))));
        return StartPage::CannotStart;
    }
    // Leftover scratch folders of this installation are removed before the room is measured and a
    // new folder is made.
    ScratchFolder::removeLeftovers(m_installation);
    if (!roomForCopies(addInfoLine, confirmShortSpace)) {
        addInfoLine(kCannotStart);
        return StartPage::CannotStart;
    }
    try {
        // Creating the scratch folder may throw; its text becomes both a report problem and a
        // shown error.
        m_scratch = std::make_unique<ScratchFolder>(m_installation);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        addProblem(text);
        showError(text);
        addInfoLine(kCannotStart);
        return StartPage::CannotStart;
    }
    // The engine writes into every database it opens: the version is read from the copy.
    const StartPage page =
        PageForVersion(CheckDBVersion(m_scratch->folders().oldMainDatabase()), [&](const QString& error) {
            addProblem(error);
            showError(error);
        });
    // The generic problem is added only when nothing was recorded so far. An accepted short space
    // already counts as a problem, so it suppresses this one.
    if (page == StartPage::CannotStart) {
        addInfoLine(kCannotStart);
        if (m_problems.isEmpty())
            addProblem(QStringLiteral("Die Strukturversion der ov.fdb lässt keine Migration zu"));
    }
    return page;
}

bool Rehearsal::roomForCopies(const StartupCheck::LineSink& addInfoLine,
                              const SpaceQuestion& confirmShortSpace) {
    const QString place = ScratchFolder::placeFor(m_installation);
    const SpaceCheck space = CheckScratchSpace(m_installation, place);
    addInfoLine(ScratchSpaceText(space, place));
    if (space.enough()) return true;
    const QString text = ShortScratchSpaceText(space, place);
    // An empty confirmShortSpace counts as a no, and the rehearsal does not start.
    if (confirmShortSpace && confirmShortSpace(text)) {
        m_shortSpaceAccepted = true;
        addProblem(text + QStringLiteral(" Der Probelauf wurde trotzdem gestartet."));
        return true;
    }
    addProblem(text + QStringLiteral(" Der Probelauf wurde deshalb nicht gestartet."));
    return false;
}

void Rehearsal::rehearseUpdate(const StartupCheck::LineSink& showError) {
    // The flag is set before start, so an updater that fails to start still makes finish look for
    // its list and report it as not ended.
    m_updateRehearsed = true;
    DbUpdateRun update(m_installation);
    update.setRenderOffscreenWithoutDisplay(true);
    // Needs the scratch folder from a successful check; the updater works on its copies, not on
    // the installation.
    update.setRehearsal(m_scratch->folders());
    QEventLoop loop;
    // The loop runs until the updater signals finished; its exit code is not used here.
    QObject::connect(&update, &DbUpdateRun::finished, &loop, [&loop](int) { loop.quit(); });
    try {
        update.start();
    } catch (const std::exception& e) {
        // No list of the updater then: the report names the program as one that did not end.
        showError(QString::fromUtf8(e.what()));
        return;
    }
    loop.exec();
}

void Rehearsal::keepLogs() {
    // Without a scratch folder there are no logs, and logFolder stays empty.
    if (!m_scratch) return;
    auto logs = std::make_unique<QTemporaryDir>(Platform::withTrailingSlash(QDir::tempPath()) +
                                                kScratchPrefix + QStringLiteral("XXXXXX"));
    if (!logs->isValid()) return;
    const QString folder = Platform::withTrailingSlash(logs->path());
    // Named like a scratch folder of this installation, so that a killed launcher's goes at
    // the next start.
    QFile owner(folder + kScratchOwnerFile);
    // If the owner file cannot be written, logs is dropped and its folder goes with it, so
    // logFolder stays empty.
    if (!owner.open(QIODevice::WriteOnly) || owner.write(m_installation.inst.toUtf8()) < 0) return;
    owner.close();
    for (const char* name : kKeptFiles) {
        const QString source = m_scratch->path() + QLatin1String(name);
        if (QFileInfo::exists(source)) QFile::copy(source, folder + QLatin1String(name));
    }
    m_logs = std::move(logs);
}

QString Rehearsal::logFolder() const {
    return m_logs ? Platform::withTrailingSlash(m_logs->path()) : QString();
}

// Every call after the first returns at once, so the report is written once only.
void Rehearsal::finish(bool cancelled) {
    if (m_finished) return;
    m_finished = true;
    RehearsalLists lists;
    // Without a scratch folder the lists stay empty; the flags below are set either way.
    if (m_scratch)
        lists = ReadRehearsalLists(m_scratch->path(), m_installation.inst, m_updateRehearsed, cancelled);
    lists.updateRehearsed = m_updateRehearsed;
    lists.cancelled = cancelled;
    lists.programsStarted = m_programsStarted;
    lists.preparation = m_problems;
    // Must run before m_scratch.reset(), because the logs are copied out of the scratch folder
    // that the reset removes.
    keepLogs();
    m_scratch.reset();
    // The time is taken once, so lines rebuilt after a write failure carry the same creation time.
    const QDateTime created = QDateTime::currentDateTime();
    m_lines = RehearsalLines(m_installation.inst, lists, created);
    try {
        WriteRehearsalReport(m_installation.inst, m_lines);
    } catch (const std::exception& e) {
        // Not written is a problem of its own: what is shown and printed says so.
        lists.preparation << QString::fromUtf8(e.what());
        m_lines = RehearsalLines(m_installation.inst, lists, created);
        throw;
    }
}

// Compares the report's last line, so it is false before finish has run.
bool Rehearsal::clean() const { return outcome() == kRehearsalClean; }
