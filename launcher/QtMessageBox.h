// The launcher's message boxes as real dialogs.
#pragma once

#include "MessageBox.h"

class QtMessageBox final : public MessageBoxPresenter {
public:
    MessageButton present(const MessageRequest& request) override;
};
