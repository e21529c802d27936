#pragma once

#include "blocking/Banner.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>

class QWidget;

namespace stillwick {

class BannerView;
class Clock;
class ClockTimer;
class KeyboardActivity;

// The in-app banner: a small floating window in the top-right corner of the screen under the
// mouse, shown without taking focus on every workspace and above full-screen windows, hidden
// again after its time. One window, reused. It comes up by itself: a click on its action in the
// first moment after it came on view, or after a newer banner took its place, was aimed at what
// was there before, and presses nothing (InputPolicy); `keyboard` tells the display's time.
class BannerPresenter : public QObject, public Banner {
    Q_OBJECT
public:
    using Content = BannerContent;
    static constexpr int width = 320;
    static constexpr int margin = 16;

    // `compositing` tells whether a compositor runs, so the banner may be translucent with
    // rounded corners; without one it is drawn opaque and square.
    BannerPresenter(Clock &clock, KeyboardActivity &keyboard, std::function<bool()> compositing = {},
                    QObject *parent = nullptr);
    ~BannerPresenter() override;

    void show(const Content &content, double duration) override;
    void dismiss() override;

    // The banner window, once the first banner was shown.
    QWidget *panel() const;
    bool isShown() const;

    // Where a banner of `size` goes on a screen whose usable area is `available`.
    static QPoint placement(const QRect &available, const QSize &size);

private:
    void position();

    Clock &m_clock;
    KeyboardActivity &m_keyboard;
    std::function<bool()> m_compositing;
    QPointer<BannerView> m_panel;
    std::unique_ptr<ClockTimer> m_dismissTask;
};

} // namespace stillwick
