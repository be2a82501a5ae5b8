/*
 * Shows a MessageRequest as a modal QMessageBox. present() maps the kind to an icon and each
 * button to a role and caption, runs the box's own event loop, and turns the clicked button back
 * into a MessageButton. Each running box is registered in m_open, so closeOpenBoxes() can reject
 * it from outside; present() then returns the request's refusal answer. installIfDisplayed()
 * replaces the presenter only on a platform that can show windows.
 */
#include "QtMessageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <map>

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
    // Reached only when kind holds a value that none of the cases list.
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole roleOf(MessageButton button) {
    switch (button) {
        case MessageButton::Ok:
        case MessageButton::Yes:
        case MessageButton::Retry:
            return QMessageBox::AcceptRole;
        case MessageButton::No:
            return QMessageBox::NoRole;
        case MessageButton::Cancel:
        case MessageButton::Abort:
            return QMessageBox::RejectRole;
        default:
            // Any other button gets ActionRole and so does not close the box through accept or
            // reject.
            return QMessageBox::ActionRole;
    }
}

// Captions with the accelerators of the German system dialogs.
QString captionOf(MessageButton button) {
    switch (button) {
        case MessageButton::Yes:
            return QStringLiteral("&Ja");
        case MessageButton::No:
            return QStringLiteral("&Nein");
        default:
            // Every other button keeps the caption MessageButtonCaption gives it.
            return MessageButtonCaption(button);
    }
}

}  // namespace

MessageButton QtMessageBox::present(const MessageRequest& request) {
    QMessageBox box(iconOf(request.kind), request.title, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Maps each created push button back to its answer; clickedButton() returns the button
    // pointer.
    std::map<QAbstractButton*, MessageButton> answers;
    for (const MessageButton b : request.buttons) {
        QPushButton* button = box.addButton(captionOf(b), roleOf(b));
        answers[button] = b;
        // DefaultAnswer is evaluated once per button; the box's default is the button whose answer
        // it names.
        if (b == DefaultAnswer(request)) box.setDefaultButton(button);
    }
    // The OpenBox lives in this stack frame and is removed right after exec() returns, so m_open
    // holds only boxes whose present() is still running.
    OpenBox open{&box, false};
    m_open.append(&open);
    box.exec();
    m_open.removeOne(&open);
    // closeOpenBoxes() sets closed before it rejects the box, so the refusal answer wins over
    // whatever clickedButton() reports.
    if (open.closed) return RefusalAnswer(request);
    const auto it = answers.find(box.clickedButton());
    // Closed by Escape or the close box: the answer of the escape button, else none.
    return it != answers.end() ? it->second : MessageButton::None;
}

void QtMessageBox::closeOpenBoxes() {
    // Each exec() returns once its own loop is back on top; the answers are set here already.
    for (OpenBox* open : m_open) {
        open->closed = true;
        // reject() ends this box's exec(). Nested boxes return innermost first as their loops
        // unwind.
        open->box->reject();
    }
}

void QtMessageBox::installIfDisplayed() {
    const QString platform = QGuiApplication::platformName();
    // On these two platforms no window can be shown, so the presenter installed before stays.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
    SetMessageBoxPresenter(std::make_unique<QtMessageBox>());
}
