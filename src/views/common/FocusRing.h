#pragma once

#include <QPointer>
#include <QWidget>

class QPainter;

namespace stillwick {

// The mark of keyboard focus: a ring in the accent colour just outside the focused control,
// with a gap of the window between the two. A widget of its own draws it over the window, so
// that every control shows it alike, whatever draws the control: the style sheet's buttons
// drew no mark at all, and the style's own was a faint line inside the button that vanished
// on a filled one. It comes once the keyboard moves around (Tab, the arrows, or a key that hands
// the focus on, as Return on Start does to Pause) and goes at the next press of the mouse, as on
// the desktop; a window that takes the keyboard unasked shows it once its keys act (KeyGate),
// and not while it holds them back. Lists mark their
// current row instead, with paintRow() (the style does, see Theme). A page that scrolls takes no
// focus, though a QScrollArea's default takes it by Tab and click: Tab goes on to the controls it
// holds, and the page scrolls to the one focused.
class FocusRing : public QWidget {
public:
    static constexpr int gap = 2;
    static constexpr int lineWidth = 2;
    static constexpr qreal rowRadius = 4;
    // The corner radius of a control that draws itself; the ring's corners follow it.
    static constexpr const char *radiusProperty = "stillwickFocusRadius";

    // Follows the application's focus from now on; Keyboard::install() calls it.
    static void install();
    // The ring on screen now, or null.
    static FocusRing *shown();
    // Whether focus moved with the keys since the mouse was last pressed.
    static bool keyboardNavigation();
    // The keys that reach `window` do nothing now: no ring on it, whatever moved the focus.
    static void holdBack(QWidget *window);
    // The keys act on `window` again. With `markKeys` the ring shows where they go, whatever was
    // used last, until the mouse is next pressed: a window that took the keyboard unasked shows
    // that it listens now.
    static void listen(QWidget *window, bool markKeys);
    // As listen(), for a window losing the keyboard or going: the ring follows at the focus's next
    // move, not now.
    static void release(QWidget *window);
    // Whether keys reaching `window` are held back.
    static bool heldBack(const QWidget *window);
    // Whether focus on this widget gets the ring: not a list (its row is marked), a menu or a
    // window of its own.
    static bool marks(const QWidget *widget);
    // The control the ring goes around for a focused widget: the spin box or combo box around
    // its text field, else the widget.
    static QWidget *controlOf(QWidget *focused);
    // A ring stroked inside `rect`.
    static void paint(QPainter *painter, const QRectF &rect, qreal radius, const QColor &color);
    // The mark of a list's current row while focus moves with the keys (nothing otherwise): a
    // ring inside the row, in the highlighted text's colour on a selected row.
    static void paintRow(QPainter *painter, const QRect &row, const QPalette &palette, bool selected);

    QWidget *target() const { return m_target; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class FocusRingTracker;
    explicit FocusRing(QWidget *window);

    void follow(QWidget *target);

    QPointer<QWidget> m_target;
    qreal m_radius = 0;
};

} // namespace stillwick
