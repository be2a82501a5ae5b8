// Every message box of the suite goes through this one small interface, so that logic never
// sees a widget and tests can answer the boxes themselves.
//
// A window program installs an implementation with real dialogs (built on Qt Widgets, so it
// lives with the program, not here). Until one is installed, a box is written to standard
// error and answered at once with its default button: a program without a display, such as
// the copy programs started by the launcher, never waits for a click that cannot come.
//
// The current presenter is process-wide and meant for the main thread.
#pragma once

#include <QList>
#include <QString>
#include <memory>

enum class MessageKind { Information, Warning, Error, Confirmation };

enum class MessageButton { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore };

struct MessageRequest {
    MessageKind kind = MessageKind::Information;
    QString title;
    QString text;
    QList<MessageButton> buttons{MessageButton::Ok};
    MessageButton defaultButton = MessageButton::Ok;
};

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    // Shows the box (waiting where it can) and returns the button chosen.
    virtual MessageButton present(const MessageRequest& request) = 0;
    // Closes every box that is still waiting for an answer, as if its negative button
    // (RefusalAnswer) had been chosen. A presenter that never waits has nothing to close.
    virtual void closeOpenBoxes() {}
};

// The presenter for programs without a display: the box as text on standard error.
class StderrMessageBox final : public MessageBoxPresenter {
public:
    MessageButton present(const MessageRequest& request) override;
    // What present() writes for the request when it answers with `answer`.
    static QString describe(const MessageRequest& request, MessageButton answer);
};

// The request's default button when it is one of its buttons, else its first button, else None.
MessageButton DefaultAnswer(const MessageRequest& request);
// The answer of a box closed without a choice (the program is told to end): No, else
// Cancel, else the default answer.
MessageButton RefusalAnswer(const MessageRequest& request);
// The German caption of a button ("OK", "Abbrechen", "Ja", ...).
QString MessageButtonCaption(MessageButton button);

// Shows the box through the current presenter.
MessageButton ShowMessageBox(const MessageRequest& request);
// An error box with one OK button.
void ShowErrorBox(const QString& title, const QString& text);
// Closes the boxes of the current presenter that wait for an answer (see closeOpenBoxes).
void CloseOpenMessageBoxes();

// Makes presenter the current one for the rest of the process; null goes back to standard error.
void SetMessageBoxPresenter(std::unique_ptr<MessageBoxPresenter> presenter);

// Makes a presenter current for the lifetime of this object (tests), then restores the one
// that was current before.
class ScopedMessageBoxPresenter final {
public:
    explicit ScopedMessageBoxPresenter(MessageBoxPresenter& presenter);
    ScopedMessageBoxPresenter(const ScopedMessageBoxPresenter&) = delete;
    ScopedMessageBoxPresenter& operator=(const ScopedMessageBoxPresenter&) = delete;
    ~ScopedMessageBoxPresenter();

private:
    MessageBoxPresenter* m_previous;
};
