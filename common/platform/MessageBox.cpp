/*
 * Sends every box to one current presenter: the scoped one if set, else the installed one, else a
 * static StderrMessageBox that prints the box and answers with its default. All three live in
 * function-local statics, so they exist on first use whatever the order of static initialisation.
 */
#include "MessageBox.h"

#include <QStringList>
#include <cstdio>

namespace {

StderrMessageBox& fallbackPresenter() {
    static StderrMessageBox presenter;
    return presenter;
}

std::unique_ptr<MessageBoxPresenter>& installedPresenter() {
    static std::unique_ptr<MessageBoxPresenter> presenter;
    return presenter;
}

// Null: the installed presenter, or the fallback when none is installed.
MessageBoxPresenter*& scopedPresenter() {
    static MessageBoxPresenter* presenter = nullptr;
    return presenter;
}

MessageBoxPresenter& currentPresenter() {
    if (scopedPresenter()) return *scopedPresenter();
    if (installedPresenter()) return *installedPresenter();
    return fallbackPresenter();
}

QString kindCaption(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return QStringLiteral("Information");
        case MessageKind::Warning:
            return QStringLiteral("Warnung");
        case MessageKind::Error:
            return QStringLiteral("Fehler");
        case MessageKind::Confirmation:
            return QStringLiteral("Bestätigung");
    }
    // Reached only for a value outside the enum, such as one cast from an integer; its caption is
    // empty.
    return {};
}

}  // namespace

// Example: buttons {Yes, No} with default Ok gives Yes, since Ok is not among them; an empty
// button list gives None.
MessageButton DefaultAnswer(const MessageRequest& request) {
    if (request.buttons.contains(request.defaultButton)) return request.defaultButton;
    return request.buttons.isEmpty() ? MessageButton::None : request.buttons.first();
}

// Cancel and Abort share one caption, so describe's text cannot tell them apart.
QString MessageButtonCaption(MessageButton button) {
    switch (button) {
        case MessageButton::None:
            return QString();
        case MessageButton::Ok:
            return QStringLiteral("OK");
        case MessageButton::Cancel:
        case MessageButton::Abort:
            return QStringLiteral("Abbrechen");
        case MessageButton::Yes:
            return QStringLiteral("Ja");
        case MessageButton::No:
            return QStringLiteral("Nein");
        case MessageButton::Retry:
            return QStringLiteral("Wiederholen");
        case MessageButton::Ignore:
            return QStringLiteral("Ignorieren");
    }
    return {};
}

// Example: Warning, title "T", text "X", buttons {Ok, Cancel}, answer Ok gives "Warnung: T", "X"
// and "[OK | Abbrechen] -> OK (ohne Anzeige beantwortet)" on three lines.
QString StderrMessageBox::describe(const MessageRequest& request, MessageButton answer) {
    QStringList captions;
    for (const MessageButton b : request.buttons) captions << MessageButtonCaption(b);
    QString text = QStringLiteral("%1: %2\n%3\n").arg(kindCaption(request.kind), request.title, request.text);
    text += QStringLiteral("[%1] -> %2 (ohne Anzeige beantwortet)\n")
                .arg(captions.join(QStringLiteral(" | ")), MessageButtonCaption(answer));
    return text;
}

MessageButton StderrMessageBox::present(const MessageRequest& request) {
    const MessageButton answer = DefaultAnswer(request);
    std::fputs(describe(request, answer).toLocal8Bit().constData(), stderr);
    // Flushed at once so the text is out before the answer takes effect, even if stderr was made
    // buffered.
    std::fflush(stderr);
    return answer;
}

MessageButton ShowMessageBox(const MessageRequest& request) { return currentPresenter().present(request); }

void CloseOpenMessageBoxes() { currentPresenter().closeOpenBoxes(); }

// Example: {Yes, No, Cancel} gives No; {Ok, Cancel} gives Cancel; {Retry, Ignore} falls back to
// DefaultAnswer.
MessageButton RefusalAnswer(const MessageRequest& request) {
    for (const MessageButton b : {MessageButton::No, MessageButton::Cancel})
        if (request.buttons.contains(b)) return b;
    return DefaultAnswer(request);
}

void ShowErrorBox(const QString& title, const QString& text) {
    MessageRequest request;
    request.kind = MessageKind::Error;
    request.title = title;
    request.text = text;
    // Uses the request's default single Ok button; the answer is dropped.
    ShowMessageBox(request);
}

void SetMessageBoxPresenter(std::unique_ptr<MessageBoxPresenter> presenter) {
    // Destroys any presenter installed before; while a scoped presenter is active it still takes
    // precedence over this one.
    installedPresenter() = std::move(presenter);
}

// Keeps the previous scoped pointer so that nested scopes restore in reverse order; the presenter
// must outlive this object.
ScopedMessageBoxPresenter::ScopedMessageBoxPresenter(MessageBoxPresenter& presenter)
    : m_previous(scopedPresenter()) {
    scopedPresenter() = &presenter;
}

ScopedMessageBoxPresenter::~ScopedMessageBoxPresenter() { scopedPresenter() = m_previous; }
