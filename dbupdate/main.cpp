// ovDBUpdate: brings the old main database up to the structure version the migration
// needs. Started by the launcher with the database path as its first argument; the exit
// code (0 current, 1 not) is the whole answer. Writes nothing to standard output.
#include <QApplication>

#include "FirebirdRoot.h"
#include "QtMessageBox.h"
#include "ovDBUpdMain.h"
#include "ovDBUpdStr.h"

namespace {

void discardQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char* argv[]) {
    qInstallMessageHandler(discardQtMessages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(ovDBUpdStr::SAppTitle());
    const QString folder = QCoreApplication::applicationDirPath() + u'/';
    UseInstallationFirebird(folder);
    QtMessageBox::installIfDisplayed();

    TMainFrm MainFrm(folder, QCoreApplication::arguments().mid(1));
    MainFrm.show();
    app.exec();
    return MainFrm.exitCode();
}
