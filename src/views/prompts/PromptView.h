#pragma once

#include <QWidget>

namespace stillwick {

class KeyboardActivity;

// What a full-screen prompt's views share. A prompt takes the keyboard as it comes up, unasked:
// keys the user was still typing for another window answer nothing (KeyGate), and the ring on
// its default control shows once its keys act (FocusRing). Return and Enter answer from the default control
// whichever control has the keyboard, as in a dialog. Outside a dialog Qt gives them only to a focused
// default or auto-default button, as the default control and the buttons that act on their own
// are; the prompt takes what the choosing controls (cards, presets, steppers) leave.
class PromptView : public QWidget {
public:
    // Reads the desktop's keyboard, its stillness and the display's clock from `keyboard`.
    explicit PromptView(KeyboardActivity &keyboard, QWidget *parent = nullptr);

    // Where the keyboard starts, and what Return and Enter press.
    virtual QWidget *defaultControl() const = 0;
    // Fits the prompt to the height of the screen it covers; its surface calls it as that changes.
    virtual void fitHeight(int height) { Q_UNUSED(height) }

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace stillwick
