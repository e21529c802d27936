#pragma once

#include <QtGlobal>
#include <optional>

namespace stillwick {

// What input does to a window that came up by itself (a prompt, a link's question, a window a link
// brought forward): it acts only where the user aimed it, and a person aims only at what they have
// seen. One table says, for every state of the window and every input that can arrive, whether
// the input acts, whether it is typing (which holds the keys back until the keyboard is still
// again) and the state after it. The states that only time ends (not yet still, a look after a
// move) end by the inputs `stillSecond` and `lookPassed`, which the table holds too. Times are
// the display's, in milliseconds: when the user made the input, not when the app got to it.
class InputPolicy {
public:
    // No typing for this long: the keyboard is still.
    static constexpr qint64 stillMs = 1000;
    // Input this long before the window came up was on its way to what was there.
    static constexpr qint64 seenTypingMs = 2000;
    // A click this soon after the window came up was aimed at what was there before.
    static constexpr qint64 firstMomentMs = 750;
    // The least time in which a person sees where a move took the ring and means the next key for
    // it: a typist's move and the Return after it in their own window mostly come sooner.
    static constexpr qint64 lookMs = 1000;

    enum class State : quint8 {
        // Not on view: not mapped yet, under a screen locker, the screen blanked.
        offView,
        // On view, without the keyboard.
        unfocused,
        // Came up with no input just before: waiting for the still second.
        settling,
        // Has seen typing: waiting for the keyboard to be still.
        heldBack,
        // Still after typing: only a move shows where the keys go; the ring is hidden.
        needsMove,
        // The ring shows; an answer key acts on its control.
        listening,
        // The ring moved a moment ago: any key until a look has passed is a typist's.
        looking,
        // A click after the first moment put the keys here: every key acts.
        aimed,
        // A window until used was used: the gate is gone.
        ended,
        count
    };

    enum class Input : quint8 {
        // The window came up (on view, activated, the keyboard back, the screen back, brought
        // forward, its content replaced), with no input in the moment before, or after some.
        cameUpQuiet,
        cameUpAfterInput,
        lostKeyboard,
        wentOffView,
        // Time: a second with no typing since the last, or since the window came up.
        stillSecond,
        // Time: a look since the last move, with no key.
        lookPassed,
        // A modifier key on its own.
        modifier,
        // The release of a key whose press went through, or a repeat of one that is no move; the
        // release of a click that went through.
        continuation,
        // The release of a key whose press was held back.
        heldContinuation,
        // Tab, Shift+Tab or an arrow.
        move,
        // A move's key held down, its press having gone through, as it repeats.
        moveRepeat,
        // Return, Enter, Space or Escape.
        answer,
        // Any other key; a chord, a shortcut, a mnemonic, the Menu key; an input method's text; a key
        // the desktop saw elsewhere; a key held down whose press was held back, as it repeats.
        typing,
        // A click (press, release or the rest of its double click) begun in the first moment, or
        // while the window was not on view.
        clickUnseen,
        // A click begun after the first moment, on a window on view.
        clickSeen,
        count
    };

    enum class Hint : quint8 { keep, show, hide };

    struct Rule {
        // The input reaches the window.
        bool acts;
        // The input is typing: the keyboard is not still until a second after it.
        bool types;
        State next;
        // The line saying that Tab shows where Return acts.
        Hint hint;
        // The user used the window: a window guarded until used is theirs from now on.
        bool uses;
    };

    static Rule rule(State state, Input input);
    // Whether the window in `state` shows the ring where the keys go: the hint has no more to say.
    static bool showsRing(State state);

    // The click an input of the mouse is, made at `time`: `onViewSince` is when the window last came
    // on view (none while it is not), `cameUpAt` when it last came up.
    static Input click(qint64 time, std::optional<qint64> onViewSince, std::optional<qint64> cameUpAt);

    enum class Lasting {
        // For as long as the window lives.
        always,
        // Until the user uses the window: a click after its first moment, or a look after a move.
        untilUsed,
    };

    explicit InputPolicy(Lasting lasting = Lasting::always) : m_lasting(lasting) {}

    // The input arrives, made at `time`: the table's rule for the state the window was in then.
    Rule take(Input input, qint64 time);
    // The state at `time`, with what time alone ended by then.
    State stateAt(qint64 time) const;
    // When time alone next changes the state, after `time`; none while only input does.
    std::optional<qint64> nextChange(qint64 time) const;
    // Whether the hint shows at `time`.
    bool hintAt(qint64 time) const;

    std::optional<qint64> cameUpAt() const { return m_cameUpAt; }
    std::optional<qint64> lastTyping() const { return m_lastTyping; }
    bool isUsed() const { return m_state == State::ended; }

private:
    // When time alone changes the state as it was left by the last input.
    std::optional<qint64> due() const;

    Lasting m_lasting;
    State m_state = State::offView;
    bool m_hint = false;
    std::optional<qint64> m_cameUpAt;
    std::optional<qint64> m_lastTyping;
    std::optional<qint64> m_lastMove;
};

} // namespace stillwick
