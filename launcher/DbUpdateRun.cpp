#include "DbUpdateRun.h"

#include <QDir>
#include <QProcess>
#include <stdexcept>

#include "ChildProcess.h"
#include "Platform.h"

UpdateCommand DbUpdateCommand(const LauncherFolders& folders) {
    return {folders.inst + QStringLiteral("ovDBUpdate"), {folders.oldMainDatabase()}};
}

DbUpdateRun::DbUpdateRun(LauncherFolders folders, QObject* parent)
    : QObject(parent), m_folders(std::move(folders)), m_process(std::make_unique<QProcess>()) {
    connect(m_process.get(), &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus exitStatus) {
                emit finished(exitStatus == QProcess::NormalExit ? exitCode : -1);
            });
}

DbUpdateRun::~DbUpdateRun() {
    // A launcher that closes leaves a running update alone: it finishes on its own.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->disconnect(this);
        m_process->waitForFinished(-1);
    }
}

bool DbUpdateRun::running() const { return m_process->state() != QProcess::NotRunning; }

void DbUpdateRun::start() {
    if (running()) throw std::runtime_error("Das Datenbank-Update läuft bereits.");
    UpdateCommand command = DbUpdateCommand(m_folders);
    if (m_scratch) command.arguments = QStringList{m_scratch->oldMainDatabase()};
    // Nobody reads what the updater prints, and a full pipe must never stall it.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment env = SuiteChildEnvironment();
    // Also when DISPLAY is set but its server is gone or refuses us: the updater would abort.
    if (m_offscreenWithoutDisplay && !env.contains(QStringLiteral("QT_QPA_PLATFORM")) &&
        !Platform::graphicalSessionAvailable())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (m_scratch) env.insert(QStringLiteral("OV_REHEARSAL_DIR"), m_scratch->inst);
    m_updaterLock = EngineLockFolder::forChildren();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_updaterLock->path());
    m_process->setProcessEnvironment(env);
    m_process->start(command.program, command.arguments);
    if (!m_process->waitForStarted(-1))
        throw std::runtime_error(QStringLiteral("Das Programm %1 kann nicht gestartet werden: %2")
                                     .arg(QDir::toNativeSeparators(command.program), m_process->errorString())
                                     .toStdString());
}
