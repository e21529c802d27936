#include "PromptFit.h"

#include "views/session/SessionChooserView.h"

#include <QBoxLayout>

namespace stillwick {
namespace {

constexpr int partSpacing = 26;
constexpr int tightPadding = 16;
constexpr int tightPartSpacing = 12;

} // namespace

PromptFit::PromptFit(QWidget *prompt, QBoxLayout *column, QList<QBoxLayout *> inner,
                     SessionChooserView *chooser)
    : m_prompt(prompt), m_column(column), m_inner(std::move(inner)), m_chooser(chooser)
{
    space(false);
}

void PromptFit::fit(int height)
{
    m_height = height;
    m_chooser->setModeRoom(QWIDGETSIZE_MAX);
    space(false);
    if (this->height() <= height)
        return;
    space(true);
    const int excess = this->height() - height;
    if (excess > 0)
        m_chooser->setModeRoom(m_chooser->modeGridHeight() - excess);
}

void PromptFit::space(bool tight)
{
    const int margin = tight ? tightPadding : padding;
    const int spacing = tight ? tightPartSpacing : partSpacing;
    m_column->setContentsMargins(margin, margin, margin, margin);
    // Setting a spacing lays the prompt out again, even the same one.
    for (QBoxLayout *layout : QList<QBoxLayout *>{m_column} + m_inner) {
        if (layout->spacing() == spacing)
            continue;
        layout->setSpacing(spacing);
        // The column keeps an inner column's last size until the layouts' own pass comes round:
        // measured now, the prompt would fit with what its parts were.
        if (layout != m_column)
            layout->parentWidget()->updateGeometry();
    }
}

int PromptFit::height() const
{
    // Its wrapped lines as the column's width breaks them.
    const int forWidth = m_prompt->heightForWidth(m_prompt->width());
    return forWidth >= 0 ? forWidth : m_prompt->sizeHint().height();
}

} // namespace stillwick
