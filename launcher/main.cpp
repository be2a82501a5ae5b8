// ovMigStart: the one program the user starts. Without arguments it opens the launcher
// window; --unattended runs the whole migration on the command line instead.
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "FirebirdRoot.h"
#include "MessageBox.h"
#include "QtMessageBox.h"
#include "Unattended.h"
#include "ovMigMain.h"

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    std::optional<UnattendedOptions> unattended;
    try {
        unattended = ParseUnattended(arguments);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "ovMigStart: %s\n%s", e.what(), kUnattendedUsage);
        return 2;
    }

    if (unattended) {
        // No display needed: the run answers no question and shows no window.
        QCoreApplication app(argc, argv);
        UseInstallationFirebird(QCoreApplication::applicationDirPath());
        UnattendedRun run(QCoreApplication::applicationDirPath(), *unattended);
        return run.exec();
    }

    QApplication app(argc, argv);
    UseInstallationFirebird(QCoreApplication::applicationDirPath());
    SetMessageBoxPresenter(std::make_unique<QtMessageBox>());
    int result = 0;
    {
        TMigMainForm form(QCoreApplication::applicationDirPath());
        form.show();
        result = app.exec();
    }
    SetMessageBoxPresenter(nullptr);
    return result;
}
