// ovImgCopy: started by the launcher without arguments; no window, no questions. The work
// starts 5 seconds after the program (StartDelay.h). The exit code is always 0: the outcome
// travels in the last progress message and log line.
#include <QCoreApplication>
#include <QTimer>
#include <memory>
#include <optional>

#include "EndOfRun.h"
#include "EngineLockFolder.h"
#include "FirebirdRoot.h"
#include "InstallationAccess.h"
#include "Platform.h"
#include "RehearsalFolder.h"
#include "StartDelay.h"
#include "SuiteCommandLines.h"
#include "ovImgCopyDM.h"
#include "ovMigMsg.h"

int main(int argc, char* argv[]) {
    // No core file and no other process of the user reads the password or customer data.
    Platform::keepMemoryPrivate();
    // Asked for help by hand, the program must not start a migration of its folder.
    if (const std::optional<int> answered =
            AnswerCommandLine(ovImgCopyCommandLine(), ArgumentsOf(argc, argv)))
        return *answered;
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    // A rehearsal's databases, aliases included, are those of its scratch folder.
    const std::optional<RehearsalFolder> rehearsal = RehearsalFolder::fromEnvironment();
    UseInstallationFirebird(rehearsal ? rehearsal->path() : folder);

    std::optional<EngineLockFolder> engineLock;
    std::unique_ptr<TDataMod> DataMod;
    try {
        const QStringList accessProblems = InstallationAccessProblems(folder);
        if (!accessProblems.isEmpty()) throw std::runtime_error(accessProblems.join(u'\n').toStdString());
        engineLock.emplace();
        DataMod = std::make_unique<TDataMod>(folder, rehearsal);
    } catch (const std::exception& e) {
        // Without a log there is nowhere to write the run to: say so and stop before any work.
        EndOfRun::reportWithoutLog(MIGMSG_IMG_COPY, QStringLiteral("Orvanto Bilderdatenbank"),
                                   QString::fromUtf8(e.what()));
        return 0;
    }
    DataMod->onTerminate = [] { QCoreApplication::quit(); };
    QTimer::singleShot(StartDelayMs(), [&] { DataMod->StartTimerTimer(); });
    app.exec();
    DataMod.reset();
    return 0;
}
