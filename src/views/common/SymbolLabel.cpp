/*
 * A row of a symbol and a text in one font role and one colour role. The symbol is a pixmap, drawn
 * for one size and one colour, so it does not follow later changes by itself: a new symbol, role,
 * font or palette each ends in refreshSymbol(), which draws it again from the stored members.
 */
#include "SymbolLabel.h"

#include "ElidedLabel.h"
#include "SymbolProvider.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace stillwick {
namespace {

constexpr int symbolSpacing = 5;

} // namespace

SymbolLabel::SymbolLabel(const QString &symbol, FontRole font, ColorRole role, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_font(font), m_role(role), m_icon(new QLabel),
      m_text(new ElidedLabel)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(symbolSpacing);
    m_icon->setObjectName(QStringLiteral("symbol"));
    m_text->setObjectName(QStringLiteral("text"));
    // Both labels were made without a parent; the layout gives them this widget as theirs.
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    setFontRole(font);
    setRole(role);
}

void SymbolLabel::setText(const QString &text)
{
    m_text->setFullText(text);
    // Assistive tools get the full text, however much of it the label has room for.
    setAccessibleName(text);
}

QString SymbolLabel::text() const
{
    return m_text->fullText();
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    refreshSymbol();
}

void SymbolLabel::setRole(ColorRole role)
{
    m_role = role;
    Theme::setTextRole(m_text, role);
    refreshSymbol();
}

void SymbolLabel::setFontRole(FontRole font)
{
    m_font = font;
    m_text->setFont(Theme::font(font));
    refreshSymbol();
}

void SymbolLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The role's colour is resolved from the palette when the pixmap is drawn, so a new palette
    // needs a new pixmap.
    if (event->type() == QEvent::PaletteChange)
        refreshSymbol();
}

void SymbolLabel::refreshSymbol()
{
    // A line height of 20 gives a side of 19; at a device pixel ratio of 2 the pixmap is asked for
    // at 38 pixels a side.
    const int side = qRound(QFontMetricsF(Theme::font(m_font)).height() * 0.95);
    m_icon->setPixmap(SymbolProvider::icon(m_symbol, Theme::color(m_role, QGuiApplication::palette()))
                          .pixmap(QSize(side, side), devicePixelRatioF()));
    m_icon->setFixedSize(side, side);
}

} // namespace stillwick
