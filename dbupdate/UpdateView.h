// What the update logic needs from its window, so that the logic runs and is tested
// without widgets.
#pragma once

#include <QString>

class UpdateView {
public:
    virtual ~UpdateView() = default;
    // A new row at the end of the list, selected, so the newest line is in view.
    virtual void AddToList(const QString& AText) = 0;
    // Lets the window handle what is pending (painting, key presses, timer ticks).
    virtual void ProcessMessages() = 0;
    // Closes the window, which ends the program.
    virtual void CloseWindow() = 0;
};
