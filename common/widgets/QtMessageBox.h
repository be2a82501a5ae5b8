// Message boxes as real dialogs, for the programs with a window (the launcher and the
// updater). Kept apart from the core library, which never uses Qt Widgets.
#pragma once

#include <QList>

#include "MessageBox.h"

class QMessageBox;

class QtMessageBox final : public MessageBoxPresenter {
public:
    // Installs this presenter when the platform can show windows to a user; without a real
    // display (the offscreen platform) the standard-error presenter stays, so no box waits
    // for a click that cannot come.
    static void installIfDisplayed();
    MessageButton present(const MessageRequest& request) override;
    void closeOpenBoxes() override;

private:
    // The boxes inside present(), innermost last, and whether each was closed from outside.
    struct OpenBox {
        QMessageBox* box;
        bool closed;
    };
    QList<OpenBox*> m_open;
};
