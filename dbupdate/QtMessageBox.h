// Message boxes as real dialogs for the updater's window. Without a real display (the
// offscreen platform of the tests) the program keeps the standard-error presenter, so a
// box never waits for a click that cannot come.
#pragma once

#include "MessageBox.h"

class QtMessageBox final : public MessageBoxPresenter {
public:
    MessageButton present(const MessageRequest& request) override;

    // Installs this presenter when the platform can show windows to a user.
    static void installIfDisplayed();
};
