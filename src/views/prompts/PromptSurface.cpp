#include "PromptSurface.h"

#include "PromptView.h"
#include "views/common/PageKeys.h"
#include "views/common/Theme.h"

#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace stillwick {

PromptSurface::PromptSurface(QWidget *content, bool translucent, QWidget *parent)
    : QWidget(parent), m_content(content), m_translucent(translucent)
{
    setObjectName(QStringLiteral("promptSurface"));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("promptScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    // The content keeps its own size, centred both ways; what is left goes round it.
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(content, 1, 1);
    scroll->setWidget(page);
    // Set after setWidget(), which turns it on: the material below must show through.
    page->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    PageKeys::scrollFrom(this);
}

void PromptSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (auto *prompt = dynamic_cast<PromptView *>(m_content))
        prompt->fitHeight(height());
}

void PromptSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor material = Theme::material(Material::ultraThick, palette());
    // Without a compositor a translucent window shows its colour against black, not the
    // desktop: the material is drawn solid there.
    if (!m_translucent)
        material.setAlpha(255);
    painter.fillRect(rect(), material);
}

} // namespace stillwick
