#pragma once

#include <QWidget>

namespace stillwick {

// What a full-screen prompt's views share: Return and Enter answer the prompt from its default
// control whichever control has the keyboard, as in a dialog, unless that control takes them
// itself (Start, the custom minutes). Outside a dialog only a default button took them, and
// only while it had the keyboard: on a card or a preset they did nothing.
class PromptView : public QWidget {
public:
    using QWidget::QWidget;

    // Where the keyboard starts, and what Return and Enter press.
    virtual QWidget *defaultControl() const = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace stillwick
