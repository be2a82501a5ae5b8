/*
 * Checks how message boxes are routed and answered. DefaultAnswer picks the answer a box gets when
 * nobody is asked. ShowMessageBox hands each request to the current presenter, or else writes
 * StderrMessageBox::describe text to standard error and returns that default at once. Presenters
 * set with ScopedMessageBoxPresenter stack and give way to the former one when their scope ends.
 * SetMessageBoxPresenter takes ownership of a presenter until it is replaced with nullptr.
 */
#include "MessageBox.h"

#include <gtest/gtest.h>

namespace {

// Answers every box with a fixed button and keeps what it was asked.
class RecordingPresenter final : public MessageBoxPresenter {
public:
    // Stands in for a real window: each request is kept in asked, in order, and every box gets the
    // same fixed answer.
    explicit RecordingPresenter(MessageButton answer) : m_answer(answer) {}
    MessageButton present(const MessageRequest& request) override {
        asked.append(request);
        return m_answer;
    }
    QList<MessageRequest> asked;

private:
    MessageButton m_answer;
};

// Always a Confirmation titled "Titel" with text "Text"; later tests look for exactly these
// strings in what a presenter or standard error received.
MessageRequest request(QList<MessageButton> buttons, MessageButton defaultButton) {
    MessageRequest r;
    r.kind = MessageKind::Confirmation;
    r.title = QStringLiteral("Titel");
    r.text = QStringLiteral("Text");
    r.buttons = std::move(buttons);
    r.defaultButton = defaultButton;
    return r;
}

TEST(MessageBox, DefaultAnswer) {
    using B = MessageButton;
    // DefaultAnswer takes the default button when it is offered, else the first offered button,
    // and None when no button is offered; for example {Yes, No} with default Cancel gives Yes.
    const struct {
        const char* name;
        QList<B> buttons;
        B defaultButton;
        B want;
    } cases[] = {
        {"default among the buttons", {B::Yes, B::No}, B::No, B::No},
        {"default not offered: first button", {B::Yes, B::No}, B::Cancel, B::Yes},
        {"plain OK box", {B::Ok}, B::Ok, B::Ok},
        {"no buttons at all", {}, B::Ok, B::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultAnswer(request(c.buttons, c.defaultButton)), c.want);
    }
}

TEST(MessageBox, WithoutPresenterTheBoxGoesToStandardErrorAndIsAnsweredAtOnce) {
    const MessageRequest r = request({MessageButton::Yes, MessageButton::No}, MessageButton::No);
    // The expected answer is No, the default, not Yes, the first button: without a presenter the
    // box is answered just as DefaultAnswer would answer it.
    testing::internal::CaptureStderr();
    const MessageButton answer = ShowMessageBox(r);
    const QString written = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
    EXPECT_EQ(answer, MessageButton::No);
    EXPECT_EQ(written, StderrMessageBox::describe(r, MessageButton::No));
}

TEST(MessageBox, StandardErrorTextNamesTitleTextButtonsAndAnswer) {
    MessageRequest r;
    r.kind = MessageKind::Error;
    r.title = QStringLiteral("Migration der Orvanto Bilderdatenbank");
    r.text = QStringLiteral("Datei ov_img.fdb nicht gefunden\nzweite Zeile");
    const QString text = StderrMessageBox::describe(r, MessageButton::Ok);
    // The whole output is compared: kind word and title, the text with its own line breaks kept,
    // then the buttons in brackets, the answer and the unattended marker, each line ending in a
    // newline.
    EXPECT_EQ(text, QStringLiteral("Fehler: Migration der Orvanto Bilderdatenbank\n"
                                   "Datei ov_img.fdb nicht gefunden\nzweite Zeile\n"
                                   "[OK] -> OK (ohne Anzeige beantwortet)\n"));
}

TEST(MessageBox, ScopedPresenterAnswersAndTheFormerOneComesBack) {
    RecordingPresenter outer(MessageButton::Yes);
    RecordingPresenter inner(MessageButton::Cancel);
    const MessageRequest r = request({MessageButton::Yes, MessageButton::Cancel}, MessageButton::Yes);
    {
        // Nested scopes: the inner presenter answers while it lives (Cancel), then the outer one
        // answers again (Yes).
        ScopedMessageBoxPresenter useOuter(outer);
        {
            ScopedMessageBoxPresenter useInner(inner);
            EXPECT_EQ(ShowMessageBox(r), MessageButton::Cancel);
        }
        EXPECT_EQ(ShowMessageBox(r), MessageButton::Yes);
    }
    // Each presenter was asked exactly once, so no request went to both presenters.
    ASSERT_EQ(inner.asked.size(), 1);
    ASSERT_EQ(outer.asked.size(), 1);
    EXPECT_EQ(outer.asked.first().title, "Titel");
    EXPECT_EQ(outer.asked.first().text, "Text");
    // back to standard error: nothing more reaches the recorders
    testing::internal::CaptureStderr();
    ShowMessageBox(r);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(outer.asked.size(), 1);
}

TEST(MessageBox, InstalledPresenterServesUntilRemoved) {
    // The raw pointer keeps the recorder within reach after ownership moves; it is only read while
    // the recorder is still installed.
    auto owned = std::make_unique<RecordingPresenter>(MessageButton::Retry);
    RecordingPresenter* presenter = owned.get();
    SetMessageBoxPresenter(std::move(owned));
    // ShowErrorBox must build an Error box whose only button is OK; the recorder's Retry answer
    // has no effect on what is checked.
    ShowErrorBox(QStringLiteral("T"), QStringLiteral("Verbindung verloren"));
    ASSERT_EQ(presenter->asked.size(), 1);
    EXPECT_EQ(presenter->asked.first().kind, MessageKind::Error);
    EXPECT_EQ(presenter->asked.first().buttons, QList<MessageButton>{MessageButton::Ok});
    EXPECT_EQ(presenter->asked.first().text, "Verbindung verloren");
    // Removing the presenter sends boxes back to standard error, which must show the request's
    // title.
    SetMessageBoxPresenter(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox(request({MessageButton::Ok}, MessageButton::Ok)), MessageButton::Ok);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Titel"), std::string::npos);
}

}  // namespace
