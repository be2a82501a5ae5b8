// ovMigStart: the one program the user starts. Without arguments it opens the launcher
// window; --unattended runs the whole migration on the command line instead.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "EngineLockFolder.h"
#include "FirebirdRoot.h"
#include "InstallationAccess.h"
#include "InstallationLock.h"
#include "LauncherFolders.h"
#include "MessageBox.h"
#include "Platform.h"
#include "QtMessageBox.h"
#include "SuiteCommandLines.h"
#include "Unattended.h"
#include "ovMigMain.h"

int main(int argc, char* argv[]) {
    // No core file and no other process of the user reads the password or customer data.
    Platform::keepMemoryPrivate();
    const QStringList arguments = ArgumentsOf(argc, argv);
    if (const std::optional<int> answered = AnswerCommandLine(ovMigStartCommandLine(), arguments))
        return *answered;
    std::optional<UnattendedOptions> unattended;
    try {
        unattended = ParseUnattended(arguments);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "ovMigStart: %s\nHilfe: ovMigStart --help\n", e.what());
        return kCommandLineError;
    }

    // Before any file is touched: a folder that Qt or the engine cannot name would send the
    // run elsewhere, or fail only after the databases were replaced.
    // Nor a folder or file that other users could change.
    QString folderProblem = InstallationFolderProblem(Platform::executableFolderBytes());
    if (folderProblem.isEmpty())
        folderProblem = InstallationAccessProblems(Platform::executableFolder()).join(u'\n');

    if (unattended) {
        // No display needed: the run answers no question and shows no window.
        QCoreApplication app(argc, argv);
        if (!folderProblem.isEmpty()) {
            for (const QString& line : folderProblem.split(u'\n'))
                std::fprintf(stderr, "Fehler: %s\n", line.toUtf8().constData());
            return 1;
        }
        std::optional<InstallationLock> lock;
        std::optional<EngineLockFolder> engineLock;
        try {
            lock.emplace(QCoreApplication::applicationDirPath());
            engineLock.emplace();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Fehler: %s\n", e.what());
            return 1;
        }
        UseInstallationFirebird(QCoreApplication::applicationDirPath());
        UnattendedRun run(QCoreApplication::applicationDirPath(), *unattended);
        return run.exec();
    }

    if (!CheckGraphicalSession(QStringLiteral("ovMigStart"),
                               QStringLiteral("Ohne Fenster: ovMigStart --unattended [--images all|3|6|12]")))
        return 1;
    QApplication app(argc, argv);
    // Offscreen, a box could never be answered: it goes to standard error instead.
    QtMessageBox::installIfDisplayed();
    // Before anything of the installation is looked at: a second launcher in the same
    // folder would replace the databases that the first one is filling.
    std::optional<InstallationLock> lock;
    std::optional<EngineLockFolder> engineLock;
    try {
        if (!folderProblem.isEmpty()) throw std::runtime_error(folderProblem.toStdString());
        lock.emplace(QCoreApplication::applicationDirPath());
        engineLock.emplace();
    } catch (const std::exception& e) {
        ShowErrorBox(QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
        SetMessageBoxPresenter(nullptr);
        return 1;
    }
    UseInstallationFirebird(QCoreApplication::applicationDirPath());
    int result = 0;
    {
        TMigMainForm form(QCoreApplication::applicationDirPath());
        form.show();
        result = app.exec();
        if (form.exitCode() != 0) result = form.exitCode();
    }
    SetMessageBoxPresenter(nullptr);
    return result;
}
