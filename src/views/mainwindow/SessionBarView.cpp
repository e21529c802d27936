/*
 * Draws the session bar from its own SessionBarModel: a session row and a save warning stacked in
 * one column, each shown only when the state calls for it. Every changed() from the model ends in
 * render(), which updates the existing widgets instead of building new ones. Button clicks go
 * straight to the model and come back as a new state. When nothing is left to show the bar hides
 * itself, after handing the keyboard focus to a control outside it.
 */
#include "SessionBarView.h"

#include "views/common/ElidedLabel.h"
#include "views/common/FormParts.h"
#include "views/common/Shown.h"
#include "views/common/SymbolProvider.h"
#include "views/common/TickingLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

// Used for the label's fixed size and for the pixmap put into it, so the two must stay equal.
constexpr int symbolPixels = 18;
constexpr int warningPixels = 14;

} // namespace

SessionBarView::SessionBarView(AppModel &hub, QWidget *parent) : QWidget(parent), m_model(hub)
{
    setObjectName(QStringLiteral("sessionBar"));
    auto *column = new QVBoxLayout(this);
    // The separator under the rows is painted in the bottom pixel.
    column->setContentsMargins(16, 8, 16, 9);
    column->setSpacing(6);
    // The session row and the warning are separate widgets so that render() can hide either one: a
    // failed save without a session leaves just the warning.
    m_sessionRow = new QWidget;
    m_sessionRow->setObjectName(QStringLiteral("sessionBarSession"));
    column->addWidget(m_sessionRow);
    auto *row = new QHBoxLayout(m_sessionRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_symbol = new QLabel;
    m_symbol->setObjectName(QStringLiteral("sessionBarSymbol"));
    m_symbol->setFixedSize(symbolPixels, symbolPixels);
    row->addWidget(m_symbol);
    // A long name or link title ends in "…"; the countdown never gives way.
    m_name = new ElidedLabel;
    m_name->setFont(Theme::font(FontRole::sessionBarName));
    Theme::setTextRole(m_name, ColorRole::primary);
    m_name->setObjectName(QStringLiteral("sessionBarName"));
    row->addWidget(m_name);
    m_countdown = new TickingLabel;
    Theme::setTextRole(m_countdown, ColorRole::secondary);
    m_countdown->setObjectName(QStringLiteral("sessionBarCountdown"));
    m_countdown->setFont(Theme::font(FontRole::body, true));
    row->addWidget(m_countdown, 0, Qt::AlignVCenter);
    m_link = new ElidedLabel;
    m_link->setFont(Theme::font(FontRole::body));
    Theme::setTextRole(m_link, ColorRole::tertiary);
    m_link->setObjectName(QStringLiteral("sessionBarLink"));
    // Ignored drops the link's width hint from the layout, so a long title asks for no room of its
    // own; with stretch 1 it takes what the other items leave.
    m_link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_link, 1);
    // The flexible space when there is no link: the texts keep their own widths, side by side.
    row->addStretch(0);
    m_pause =
        FormParts::iconButton(QStringLiteral("pause.fill"), ColorRole::primary, QStringLiteral("Pause"));
    m_pause->setObjectName(QStringLiteral("sessionBarPause"));
    // The click changes nothing in the view directly: pause gives way to resume once the model
    // reports a state that is not running.
    connect(m_pause, &QToolButton::clicked, &m_model, &SessionBarModel::pause);
    row->addWidget(m_pause);
    m_resume =
        FormParts::iconButton(QStringLiteral("play.fill"), ColorRole::primary, QStringLiteral("Resume"));
    m_resume->setObjectName(QStringLiteral("sessionBarResume"));
    connect(m_resume, &QToolButton::clicked, &m_model, &SessionBarModel::resume);
    row->addWidget(m_resume);
    m_end =
        FormParts::iconButton(QStringLiteral("stop.fill"), ColorRole::primary, QStringLiteral("End session"));
    m_end->setObjectName(QStringLiteral("sessionBarEnd"));
    connect(m_end, &QToolButton::clicked, &m_model, &SessionBarModel::end);
    row->addWidget(m_end);

    m_warning = new QWidget;
    m_warning->setObjectName(QStringLiteral("sessionBarSaveWarning"));
    auto *warning = new QHBoxLayout(m_warning);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(8);
    warning->addWidget(
        FormParts::symbol(QStringLiteral("exclamationmark.triangle.fill"), ColorRole::warning, warningPixels),
        0, Qt::AlignTop);
    m_warningText = FormParts::label(QString(), FontRole::callout, ColorRole::primary, true);
    m_warningText->setObjectName(QStringLiteral("sessionBarSaveWarningText"));
    warning->addWidget(m_warningText, 1);
    column->addWidget(m_warning);
    connect(&m_model, &SessionBarModel::changed, this, [this] { render(m_model.state()); });
    // The model filled its state while it was constructed, before the connection above existed, so
    // the first state has to be drawn by hand.
    render(m_model.state());
}

void SessionBarView::handKeyboardBack()
{
    QWidget *focus = QApplication::focusWidget();
    // Focus outside the bar stays where it is; hiding the bar does not affect it.
    if (!focus || !isAncestorOf(focus))
        return;
    // Back to the control before the bar, the sidebar: Qt would hand it on to the screen's first
    // control, which may be one that signs out.
    for (QWidget *w = previousInFocusChain(); w && w != this; w = w->previousInFocusChain()) {
        // Walking the chain backwards, this takes the first control outside the bar that Tab could
        // reach now: visible, enabled, accepting Tab focus and not passing it to a proxy. The
        // chain is a ring, so the loop ends back at the bar; if nothing qualified, the focus is
        // left alone and Qt moves it when the bar hides.
        if (w->window() == window() && !isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()) {
            w->setFocus(Qt::BacktabFocusReason);
            return;
        }
    }
}

void SessionBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::material(Material::bar, palette()));
    // In a bar 40 high this fills y = 39, the extra pixel that makes the bottom margin 9 against 8
    // at the top.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::color(ColorRole::separator, palette()));
}

void SessionBarView::render(const SessionBarModel::State &state)
{
    if (!state.isVisible) {
        // Must come before hide(): hiding the bar makes Qt move the focus itself, and then there
        // is nothing left here to hand back.
        handKeyboardBack();
        hide();
        return;
    }
    show();
    m_warning->setVisible(state.saveWarning.has_value());
    m_warningText->setText(state.saveWarning.value_or(QString()));
    m_sessionRow->setVisible(state.hasSession);
    // The hidden row keeps its old texts; they are overwritten when the next session is rendered.
    if (!state.hasSession)
        return;
    // The countdown brings a new state with each change of its text, so the pixmap is made again
    // only for another symbol or tint. Pausing, for example, swaps "timer" for "pause.circle.fill"
    // and redraws it once.
    if (state.symbolName != m_shownSymbol || state.tint != m_shownTint) {
        m_shownSymbol = state.symbolName;
        m_shownTint = state.tint;
        m_symbol->setPixmap(
            SymbolProvider::icon(state.symbolName, state.tint).pixmap(symbolPixels, symbolPixels));
    }
    m_name->setFullText(state.name);
    m_countdown->setTickingText(state.countdown);
    m_link->setVisible(state.linkText.has_value());
    m_link->setFullText(state.linkText.value_or(QString()));
    // The button that fits the state is passed first and the one it replaces second: pause, then
    // resume, while running; the reverse when paused.
    showInPlaceOf(state.isRunning ? m_pause : m_resume, state.isRunning ? m_resume : m_pause);
}

} // namespace stillwick
