#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;

namespace stillwick {

// What a full-screen prompt's views share: Return and Enter answer the prompt from its default
// control whichever control has the keyboard, as in a dialog, unless that control takes them
// itself (Start, the custom minutes) or is a button that acts on its own ("End it"), which they
// press. Outside a dialog only a default button took them, and only while it had the keyboard:
// on a card or a preset they did nothing.
class PromptView : public QWidget {
public:
    using QWidget::QWidget;

    // Where the keyboard starts, and what Return and Enter press.
    virtual QWidget *defaultControl() const = 0;
    // Fits the prompt to the height of the screen it covers; its surface calls it as that changes.
    virtual void fitHeight(int height) { Q_UNUSED(height) }

protected:
    // Buttons that Return and Enter press themselves while they have the keyboard.
    void setActions(QList<QAbstractButton *> actions) { m_actions = std::move(actions); }
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<QAbstractButton *> m_actions;
};

} // namespace stillwick
