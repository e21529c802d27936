#pragma once

#include "KeyKind.h"
#include "KeyMatcher.h"
#include "platform/KeyboardActivity.h"
#include "shell/InputPolicy.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class QInputEvent;
class QKeyEvent;
class QWidget;
class QWindow;

namespace stillwick {

class ClockTimer;
class KeyHint;

// Holds a window that comes up by itself (a prompt, a link's question, a window a link brings
// forward) to the input policy (InputPolicy): the keys, shortcuts, mnemonics, context menus, an
// input method's text and the clicks that reach it, and what the desktop saw elsewhere, each
// judged by the time the user made it, on the display's clock. It follows the window coming on
// view (mapped and shown, not under a screen locker, the screen not blank) and going off it,
// taking and losing the keyboard, and the popups it opens, which are judged as the window. It shows
// the focus ring only while the window listens or was clicked, and the hint that Tab shows where
// Return acts when an answer key was held back once the keyboard was still. Only input from the
// keyboard and the mouse counts: an event the app sends itself was aimed by the app.
class KeyGate : public QObject {
    Q_OBJECT
public:
    using State = InputPolicy::State;
    using Lasting = InputPolicy::Lasting;

    static constexpr double quietSeconds = InputPolicy::stillMs / 1000.0;
    static constexpr double typingBeforeSeconds = InputPolicy::seenTypingMs / 1000.0;
    static constexpr double firstMomentSeconds = InputPolicy::firstMomentMs / 1000.0;
    static constexpr double lookSeconds = InputPolicy::lookMs / 1000.0;
    static constexpr double matchSeconds = KeyMatcher::matchMs / 1000.0;

    // Who shows the hint: the gate, as a line of its own under the widget (or at the foot of its
    // window), or the window itself, told by hintChanged().
    enum class HintPlace { underWidget, byWindow };

    // Guards the window that `widget` is in (then, or once it is put in one).
    KeyGate(QWidget *widget, KeyboardActivity &keyboard, Lasting lasting = Lasting::always,
            HintPlace hintPlace = HintPlace::underWidget);
    ~KeyGate() override;

    // The window's state now.
    State state() const;
    // Whether an answer key acts now: the window listens, or was clicked.
    bool isOpen() const;
    bool isAimed() const { return state() == State::aimed; }
    bool isHintShown() const { return m_hintShown; }

    // The app brought the window forward again, or replaced what it asks: it comes up anew.
    void broughtForward();
    // The user asked for the window: it holds nothing back any more, and the gate goes.
    void end();

Q_SIGNALS:
    void hintChanged(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How a window goes: hidden or losing the keys as it is destroyed, it gets no ring now.
    enum class Leaving { no, yes };

    QWidget *window() const;
    // Whether input to `watched` is input to the window: its own widgets and QWindow, and the popups
    // it opened.
    bool inWindow(QObject *watched) const;
    bool filterKey(QKeyEvent *event, QEvent::Type as);
    bool filterMouse(QInputEvent *event);
    InputPolicy::Input keyInput(const QKeyEvent *event, QEvent::Type type) const;
    // The input arrives: judged, shown, and true when it acts.
    bool take(InputPolicy::Input input, qint64 time);
    void comeUp(qint64 time);
    // Whether input came in the moment before `time`, on its way to what was there.
    bool inputBefore(qint64 time) const;
    void updateView();
    void desktopKey(quint64 stamp, bool modifier);
    void show();
    void showHint(bool shown);
    void reset();
    void finish(Leaving leaving);

    QPointer<QWidget> m_widget;
    KeyboardActivity &m_keyboard;
    const Lasting m_lasting;
    const HintPlace m_hintPlace;
    InputPolicy m_policy;
    KeyMatcher m_matcher;
    // Since when the window has been on view; none while it is not.
    std::optional<qint64> m_onViewSince;
    // What the window shows: the ring's state and the hint.
    std::optional<State> m_shown;
    bool m_hintShown = false;
    QPointer<KeyHint> m_hint;
    std::unique_ptr<ClockTimer> m_wake;
    // Keys whose press went through: their repeats and release go through too.
    QSet<int> m_down;
    // Mouse buttons whose press was held back, and when the last one was: the release and the
    // rest of a double click go the same way.
    Qt::MouseButtons m_swallowed;
    std::optional<qint64> m_swallowedAt;
    // The event judged last, as it goes from the window to widget after widget: judged once.
    struct Judged {
        QEvent::Type type;
        int key;
        quint64 stamp;
        bool autoRepeat;
        bool acts;
    };
    std::optional<Judged> m_judged;
    // While the window is shown.
    std::unique_ptr<KeyboardActivity::Watch> m_watch;
};

} // namespace stillwick
