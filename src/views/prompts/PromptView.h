#pragma once

#include <QWidget>

namespace stillwick {

class KeyboardActivity;

// What a full-screen prompt's views share. A prompt takes the keyboard as it comes up, unasked:
// keys the user was still typing for another window answer nothing (KeyGate), and the ring on
// its default control shows once its keys act (FocusRing). Return and Enter act where the ring is,
// as Space does: outside a dialog Qt gives them only to a focused default or auto-default push
// button, which each of a prompt's buttons is (the chooser's lengths and steps too; a mode card
// takes them as one), and the minutes field answers from its chooser's Start. The prompt answers
// from its default control only what no control takes.
class PromptView : public QWidget {
public:
    // Reads the desktop's keyboard, its stillness and the display's clock from `keyboard`.
    explicit PromptView(KeyboardActivity &keyboard, QWidget *parent = nullptr);

    // Where the keyboard starts, and what Return and Enter press when no control takes them.
    virtual QWidget *defaultControl() const = 0;
    // Fits the prompt to the height of the screen it covers; its surface calls it as that changes.
    virtual void fitHeight(int height) { Q_UNUSED(height) }

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace stillwick
