// ovDataCopy: started by the launcher without arguments; no window, no questions.
// The exit code is always 0: the outcome travels in the last progress message and log line.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "FirebirdRoot.h"
#include "ovDataCopyDM.h"
#include "ovMigMsg.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    UseInstallationFirebird(folder);

    std::unique_ptr<TDataMod> dataMod;
    try {
        dataMod = std::make_unique<TDataMod>(folder);
    } catch (const std::exception& e) {
        // Without a log there is nowhere to write the run to: say so and stop before any work.
        std::fprintf(stderr, "%s\n", e.what());
        SendMigMessage(QString::fromUtf8(e.what()), MIGMSG_DATA_COPY, msError);
        SendMigMessage(QStringLiteral("Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten"),
                       MIGMSG_DATA_COPY, msError);
        return 0;
    }
    dataMod->onTerminate = [] { QCoreApplication::quit(); };
    QTimer::singleShot(500, [&] { dataMod->StartTimerTimer(); });
    app.exec();
    dataMod.reset();
    return 0;
}
