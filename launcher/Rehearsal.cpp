#include "Rehearsal.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>

#include "DbUpdateRun.h"
#include "RehearsalReport.h"

Rehearsal::Rehearsal(LauncherFolders installation) : m_installation(std::move(installation)) {}

Rehearsal::~Rehearsal() = default;

StartPage Rehearsal::check(const StartupCheck::LineSink& addInfoLine,
                           const StartupCheck::LineSink& showError) {
    StartupCheck files(m_installation, addInfoLine);
    if (!files.CheckFilesUnchanged()) {
        addInfoLine(kCannotStart);
        return StartPage::CannotStart;
    }
    ScratchFolder::removeLeftovers(m_installation);
    m_scratch = std::make_unique<ScratchFolder>(m_installation);
    // The engine writes into every database it opens: the version is read from the copy.
    const StartPage page = PageForVersion(CheckDBVersion(m_scratch->folders().oldMainDatabase()), showError);
    if (page == StartPage::CannotStart) addInfoLine(kCannotStart);
    return page;
}

void Rehearsal::rehearseUpdate(const StartupCheck::LineSink& showError) {
    m_updateRehearsed = true;
    DbUpdateRun update(m_installation);
    update.setRenderOffscreenWithoutDisplay(true);
    update.setRehearsal(m_scratch->folders());
    QEventLoop loop;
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

void Rehearsal::finish(bool cancelled) {
    if (!m_scratch) return;
    const RehearsalLists lists = ReadRehearsalLists(m_scratch->path(), m_updateRehearsed, cancelled);
    m_lines = RehearsalLines(m_installation.inst, lists, QDateTime::currentDateTime());
    m_scratch.reset();
    WriteRehearsalReport(m_installation.inst, m_lines);
}

bool Rehearsal::clean() const { return outcome() == kRehearsalClean; }
