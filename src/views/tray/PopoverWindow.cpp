#include "PopoverWindow.h"

#include "MenuBarContentView.h"
#include "PopoverPlacement.h"
#include "platform/Clock.h"
#include "platform/WindowManager.h"
#include "views/common/ClosedWindow.h"
#include "views/common/Theme.h"
#include "views/session/SessionChooserView.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

namespace stillwick {

PopoverWindow::PopoverWindow(std::function<MenuBarContentView *()> buildContent, Clock &clock,
                             WindowManager &windowManager, KeyboardActivity &keyboard, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), m_buildContent(std::move(buildContent)),
      m_clock(clock), m_windowManager(windowManager), m_keyboard(keyboard)
{
    setObjectName(QStringLiteral("popover"));
    setWindowTitle(QStringLiteral("Stillwick"));
    // Mapped without the focus, which a window manager would hand it at once, whatever the user
    // chose since the click: it asks for the focus itself once on view.
    setAttribute(Qt::WA_ShowWithoutActivating);
    connect(&m_keyboard, &KeyboardActivity::buttonPressed, this, &PopoverWindow::pressed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Sized by fit() alone, against its anchor: the layout would grow the window downwards as its
    // content settles, and keep that height as the window's least for the next, shorter content.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
}

PopoverWindow::~PopoverWindow() = default;

void PopoverWindow::knowClicksByTheirPresses()
{
    if (!m_clickPresses)
        m_clickPresses = m_keyboard.watchPresses();
}

PopoverWindow::Click PopoverWindow::clickOf(quint64 stamp)
{
    const qint64 reached = m_clock.monotonicMs();
    if (stamp != 0)
        return {m_keyboard.timeOf(stamp), reached};
    if (!m_clickPresses)
        return {std::nullopt, reached};
    // The host's call came after its press, which may not have been read yet: the app may have been
    // busy, and the two come on different connections. Read, it may have closed the popover.
    m_keyboard.readPending();
    const std::optional<qint64> press = std::exchange(m_lastPress, std::nullopt);
    if (press && m_keyboard.displayTime() - *press <= relayedClickReachMilliseconds)
        return {press, reached};
    return {std::nullopt, reached};
}

void PopoverWindow::toggle(const QRect &anchor, quint64 time)
{
    const Click click = clickOf(time);
    if (isVisible()) {
        closeAt(click.made.value_or(m_keyboard.displayTime()));
        return;
    }
    if (closedBy(click))
        return;
    open(anchor, click);
}

bool PopoverWindow::closedBy(const Click &click) const
{
    if (!m_closed)
        return false;
    // Made while it was open: the click that closed it, or one that would have, however late it came.
    if (click.made)
        return *click.made > m_closed->openedBy && *click.made <= m_closed->at;
    // Without its time, only the click that came with the closing itself.
    return click.reached <= m_closed->monotonicAt;
}

void PopoverWindow::open(const QRect &anchor)
{
    open(anchor, {std::nullopt, m_clock.monotonicMs()});
}

void PopoverWindow::open(const QRect &anchor, const Click &click)
{
    m_anchor = anchor;
    m_closed.reset();
    if (!m_content) {
        m_content = m_buildContent();
        layout()->addWidget(m_content);
    }
    fit();
    // When the click was made and where the keys were, and the presses from then on: the user who
    // clicks on, or a window that takes the keyboard, before the popover is on view has moved on
    // from it.
    m_openedBy = click.made.value_or(m_keyboard.displayTime());
    m_openingMadeKnown = click.made.has_value();
    m_focusAtOpening = m_windowManager.focusedWindow();
    m_pressWatch = m_keyboard.watchPresses();
    // Made afresh at each opening (a closed popover gives back its native window).
    m_windowManager.keepOutOfTaskBar(winId());
    windowHandle()->installEventFilter(this);
    show();
    raise();
}

bool PopoverWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Counted from here, not from the request: a window manager that is slow to map it (stalled,
    // or busy) has not yet had its time to hand it the focus.
    if (watched == windowHandle() && event->type() == QEvent::Expose && !m_onView && isVisible() &&
        windowHandle()->isExposed())
        cameOnView();
    return QWidget::eventFilter(watched, event);
}

void PopoverWindow::cameOnView()
{
    m_onView = true;
    // Taken back, what the user types in the window the keys went to would land here.
    if (raced()) {
        close();
        return;
    }
    activateWindow();
    // The click on the tray was the user's, though the app may not have seen it (a status notifier
    // host relays it over D-Bus, with no time): asked as the user's own choice, or a window manager
    // that prevents focus stealing may leave the focus where the user last typed.
    m_windowManager.activate(winId());
    // Qt says nothing when the focus moves on while another client holds the keyboard, having let
    // the popover go as the grab began: the window system's own word on each loss is heard too.
    m_focusWatch = m_windowManager.watchFocusLoss(winId(), [this] { closeUnlessFocused(); });
    // Nor may anyone say that it never got the focus: once the window manager has had time to hand
    // it over, it is asked once more. One look, not a poll: nothing runs while it stays open.
    m_focusDeadline = m_clock.callAfter(focusGraceSeconds, [this] { closeUnlessFocused(); });
}

bool PopoverWindow::raced() const
{
    const std::optional<quintptr> focus = m_windowManager.focusedWindow();
    if (!focus || *focus == 0 || *focus == winId())
        return false;
    // Where the keys were at the click and whether the window with them now took them since, by the
    // window manager's record of its changes, which holds those the app was too busy to hear at the
    // time; else where they were as the app opened it.
    std::optional<quintptr> atClick = m_focusAtOpening;
    bool takenSince = false;
    if (m_openingMadeKnown) {
        std::optional<quintptr> recorded;
        for (const WindowManager::FocusChange &change : m_windowManager.focusChanges()) {
            if (!change.stamp || m_keyboard.timeOf(*change.stamp) <= m_openedBy)
                recorded = change.window;
            else if (change.window == *focus)
                takenSince = true;
        }
        if (recorded)
            atClick = recorded;
    }
    // With none at the click (a window just closed), the window manager may still be handing it on.
    if (!atClick || *atClick == 0)
        return false;
    // Another window took it, or the one that had it took it back: the user clicked on, or another
    // program came forward.
    return *focus != *atClick || takenSince;
}

void PopoverWindow::fit()
{
    const int width = MenuBarContentView::width;
    const int height =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    const QSize size(width, qMax(height, m_content->minimumSizeHint().height()));
    QScreen *screen = QGuiApplication::screenAt(m_anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    setGeometry(PopoverPlacement::place(m_anchor, size, available));
}

bool PopoverWindow::event(QEvent *event)
{
    // The content grew or shrank (a session started or ended): follow it, against the anchor.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fit();
    // Another window took the focus: the user clicked or chose it. Asked again once the events at
    // hand are handled, and of the window system: Qt lets a window go while the focus settles (a
    // late FocusOut of another of the app's windows, seen after the popover's own activation) and
    // while another client grabs the keyboard.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        QTimer::singleShot(0, this, &PopoverWindow::closeUnlessFocused);
    return QWidget::event(event);
}

void PopoverWindow::closeUnlessFocused()
{
    if (isVisible() && !isActiveWindow() && !m_windowManager.hasFocus(winId()))
        closeAt(focusLeftAt());
}

void PopoverWindow::closeAt(qint64 time)
{
    m_closingAt = time;
    close();
}

qint64 PopoverWindow::focusLeftAt() const
{
    const QList<WindowManager::FocusChange> changes = m_windowManager.focusChanges();
    if (!changes.isEmpty() && changes.constLast().stamp && changes.constLast().window != winId()) {
        const qint64 left = m_keyboard.timeOf(*changes.constLast().stamp);
        if (left > m_openedBy)
            return left;
    }
    return m_keyboard.displayTime();
}

void PopoverWindow::pressed(quint64 stamp)
{
    const qint64 time = m_keyboard.timeOf(stamp);
    if (m_clickPresses)
        m_lastPress = time;
    // The click that opened it may be reported after it opened.
    if (!m_pressWatch || !isVisible() || time <= m_openedBy)
        return;
    // A click anywhere else, also one that moves no focus (a panel's empty part, the desktop),
    // closes it, as a menu. The pointer is read once the press is reported: a click leaves it
    // where it pressed.
    if (!isUnderPointer())
        closeAt(time);
}

bool PopoverWindow::isUnderPointer() const
{
    for (const QWidget *under = QApplication::widgetAt(QCursor::pos()); under;
         under = under->parentWidget()) {
        if (under == this)
            return true;
    }
    return false;
}

void PopoverWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Its content has had its width by now (the chooser's mode grid counts its rows from it), and
    // the window is not on screen yet: placed at the height it keeps, it does not move once there.
    fit();
    // Return or Space starts a session from the keyboard, or pauses or resumes the current one.
    if (QWidget *first = m_content->firstControl(); first->isVisible())
        first->setFocus(Qt::ActiveWindowFocusReason);
}

void PopoverWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_closed = Closed{m_openedBy, std::exchange(m_closingAt, std::nullopt).value_or(m_keyboard.displayTime()),
                      m_clock.monotonicMs()};
    m_onView = false;
    m_focusAtOpening.reset();
    m_focusDeadline.reset();
    m_focusWatch.reset();
    m_pressWatch.reset();
    // Closed, it gives back its native window, its backing store and its content, which the
    // next opening builds again (the chooser in it starts afresh on every appearance anyway).
    ClosedWindow::releaseWhenClosed(*this, [this] {
        destroy();
        delete std::exchange(m_content, nullptr);
        ClosedWindow::giveBackMemory();
    });
}

void PopoverWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(Theme::color(ColorRole::separator, palette()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace stillwick
