#pragma once

#include <QDateTime>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

namespace stillwick {

class Clock;
class MenuBarContentView;

// The tray's popover: a frameless popup holding the popover's content, placed against the tray
// item (or the cursor). It closes when the user clicks elsewhere; the tray click that closed
// it does not open it again at once.
class PopoverWindow : public QWidget {
public:
    // A tray click this soon after the popover closed is the click that closed it.
    static constexpr qint64 reopenGuardMilliseconds = 400;

    // The content is built by `buildContent` when the popover first opens: an app that starts
    // in the tray shows its item without it.
    PopoverWindow(std::function<MenuBarContentView *()> buildContent, Clock &clock,
                  QWidget *parent = nullptr);

    // Null while the popover is closed (from the event loop's next turn after it closed).
    MenuBarContentView *content() const { return m_content; }

    // The tray item was clicked: opens at `anchor`, or closes when open.
    void toggle(const QRect &anchor);
    void open(const QRect &anchor);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fit();

    std::function<MenuBarContentView *()> m_buildContent;
    MenuBarContentView *m_content = nullptr;
    Clock &m_clock;
    QRect m_anchor;
    std::optional<QDateTime> m_closedAt;
};

} // namespace stillwick
