/*
 * A fixed-size window holding one list, which serves as the UpdateView of its DBUpdater. The
 * updater adds rows, pumps events and closes the window through it, and every key pressed in the
 * window goes to FormKeyDown. The constructor builds the list, then the updater, then installs the
 * key filter and runs FormCreate.
 */
#include "ovDBUpdMain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "ovDBUpdStr.h"

namespace {

constexpr int kClientWidth = 600;
constexpr int kClientHeight = 400;
constexpr int kMargin = 3;
constexpr int kRowHeight = 17;

}  // namespace

TMainFrm::TMainFrm(const QString& AProgramFolder, const QStringList& AArguments)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ListBox(new QListWidget(this)) {
    setWindowTitle(ovDBUpdStr::SCaption());
    setFixedSize(kClientWidth, kClientHeight);
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(ListBox);
    ListBox->setFrameShape(QFrame::Box);
    ListBox->setFrameShadow(QFrame::Plain);
    ListBox->setLineWidth(1);
    ListBox->setUniformItemSizes(true);
    ListBox->setTextElideMode(Qt::ElideNone);
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);

    // Centres the window on the primary screen's free area; without a screen, it stays where Qt
    // places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    UpdateView& view = *this;
    // Created after ListBox exists, because FormCreate already adds rows through this view.
    m_updater = std::make_unique<DBUpdater>(view, AProgramFolder, AArguments);
    // Key preview: the window sees every key, whichever of its widgets has the focus.
    qApp->installEventFilter(this);
    m_updater->FormCreate();
}

TMainFrm::~TMainFrm() {
    // The filter is removed before the updater is freed, so no later key press reaches a freed
    // updater.
    qApp->removeEventFilter(this);
    m_updater.reset();  // FormDestroy
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Widgets of other top-level windows, such as the parentless QMessageBox that QtMessageBox
        // shows, are not descendants and keep their keys.
        if (widget && (widget == this || isAncestorOf(widget))) {
            m_updater->FormKeyDown();
            // Consumed, so the key neither moves the list's selection nor reaches the focused
            // widget.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainFrm::AddToList(const QString& AText) {
    auto* item = new QListWidgetItem(AText, ListBox);
    // Every row is 17 pixels high; width 0 leaves the width to the list, which is set to uniform
    // item sizes.
    item->setSizeHint(QSize(0, kRowHeight));
    ListBox->setCurrentItem(item);
    ListBox->scrollToItem(item);
}

void TMainFrm::ProcessMessages() { QCoreApplication::processEvents(); }

void TMainFrm::CloseWindow() { close(); }
