/*
 * Shows a MessageRequest as a modal QMessageBox with the request's icon, title, text and buttons,
 * then maps the clicked button back to its MessageButton. installIfDisplayed puts this presenter
 * in place only on platforms that can show a window.
 */
#include "QtMessageBox.h"

#include <QGuiApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return QMessageBox::Information;
        case MessageKind::Warning:
            return QMessageBox::Warning;
        case MessageKind::Error:
            return QMessageBox::Critical;
        case MessageKind::Confirmation:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Ok, Yes, Retry and Ignore accept, No takes NoRole, and every other button rejects; the role
// decides where Qt places each button.
QMessageBox::ButtonRole roleOf(MessageButton button) {
    switch (button) {
        case MessageButton::Ok:
        case MessageButton::Yes:
        case MessageButton::Retry:
        case MessageButton::Ignore:
            return QMessageBox::AcceptRole;
        case MessageButton::No:
            return QMessageBox::NoRole;
        default:
            return QMessageBox::RejectRole;
    }
}

}  // namespace

MessageButton QtMessageBox::present(const MessageRequest& request) {
    QMessageBox box(iconOf(request.kind), request.title, request.text);
    QHash<QAbstractButton*, MessageButton> answers;
    const MessageButton preferred = DefaultAnswer(request);
    for (const MessageButton b : request.buttons) {
        QPushButton* button = box.addButton(MessageButtonCaption(b), roleOf(b));
        answers.insert(button, b);
        if (b == preferred) box.setDefaultButton(button);
    }
    box.exec();
    // When the box closes without one of the added buttons, clickedButton is null or unknown, and
    // the answer is the request's default.
    return answers.value(box.clickedButton(), preferred);
}

void QtMessageBox::installIfDisplayed() {
    const QString platform = QGuiApplication::platformName();
    // On these platforms the presenter already installed stays in place.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
    SetMessageBoxPresenter(std::make_unique<QtMessageBox>());
}
