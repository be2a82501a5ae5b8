// ovDBUpdate: brings the old main database up to the structure version the migration
// needs. Started by the launcher with the database path as its first argument; the exit
// code (0 current, 1 not) is the whole answer. Writes nothing to standard output.
#include <QApplication>
#include <optional>

#include "EngineLockFolder.h"
#include "FirebirdRoot.h"
#include "InstallationAccess.h"
#include "MessageBox.h"
#include "Platform.h"
#include "QtMessageBox.h"
#include "SuiteCommandLines.h"
#include "ovDBUpdMain.h"
#include "ovDBUpdStr.h"

namespace {

void discardQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char* argv[]) {
    // No core file and no other process of the user reads the password or customer data.
    Platform::keepMemoryPrivate();
    if (const std::optional<int> answered =
            AnswerCommandLine(ovDBUpdateCommandLine(), ArgumentsOf(argc, argv)))
        return *answered;
    // The launcher gives it the offscreen platform when it runs without a display itself.
    if (!CheckGraphicalSession(
            QStringLiteral("ovDBUpdate"),
            QStringLiteral("Ohne Fenster: QT_QPA_PLATFORM=offscreen ovDBUpdate <Pfad der ov.fdb>")))
        return 1;
    qInstallMessageHandler(discardQtMessages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(ovDBUpdStr::SAppTitle());
    const QString folder = QCoreApplication::applicationDirPath() + u'/';
    UseInstallationFirebird(folder);
    QtMessageBox::installIfDisplayed();
    std::optional<EngineLockFolder> engineLock;
    try {
        const QStringList accessProblems = InstallationAccessProblems(folder);
        if (!accessProblems.isEmpty()) throw std::runtime_error(accessProblems.join(u'\n').toStdString());
        engineLock.emplace();
    } catch (const std::exception& e) {
        ShowErrorBox(ovDBUpdStr::SAppTitle(), QString::fromUtf8(e.what()));
        SetMessageBoxPresenter(nullptr);
        return 1;
    }

    TMainFrm MainFrm(folder, QCoreApplication::arguments().mid(1));
    MainFrm.show();
    app.exec();
    return MainFrm.exitCode();
}
