#include "PromptView.h"

#include "views/common/KeyGate.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace stillwick {

PromptView::PromptView(KeyboardActivity &keyboard, QWidget *parent) : QWidget(parent)
{
    new KeyGate(this, keyboard);
}

void PromptView::keyPressEvent(QKeyEvent *event)
{
    // As a dialog takes them: Return bare, Enter from the keypad.
    const bool answers = (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier) ||
                         (event->key() == Qt::Key_Enter && (event->modifiers() & ~Qt::KeypadModifier) == 0);
    auto *button = qobject_cast<QAbstractButton *>(defaultControl());
    if (answers && button && button->isVisible() && button->isEnabled()) {
        event->accept();
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace stillwick
