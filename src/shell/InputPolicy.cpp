#include "InputPolicy.h"

#include <array>

namespace stillwick {
namespace {

using State = InputPolicy::State;
using Input = InputPolicy::Input;
using Hint = InputPolicy::Hint;
using Rule = InputPolicy::Rule;

constexpr int states = int(State::count);
constexpr int inputs = int(Input::count);

// The kinds of cell the table is made of.
constexpr Rule acts(State next, Hint hint = Hint::keep)
{
    return {true, false, next, hint, false};
}
constexpr Rule held(State next, Hint hint = Hint::keep)
{
    return {false, false, next, hint, false};
}
constexpr Rule typed(State next, Hint hint = Hint::keep)
{
    return {false, true, next, hint, false};
}
// The user's own use of the window: a click on what they see, a look after a move.
constexpr Rule used(bool through, State next)
{
    return {through, false, next, Hint::hide, true};
}

constexpr State off = State::offView, unfocused = State::unfocused, settling = State::settling,
                heldBack = State::heldBack, needsMove = State::needsMove, listening = State::listening,
                looking = State::looking, aimed = State::aimed, ended = State::ended;

// One row per state, one column per input, in the order of the enums:
//   cameUpQuiet, cameUpAfterInput, lostKeyboard, wentOffView, stillSecond, lookPassed, modifier,
//   continuation, heldContinuation, move, moveRepeat, answer, typing, clickUnseen, clickSeen.
// A window that comes up again is as when first shown; one that loses the keyboard or goes off
// view holds everything back. Typing, and a move or an answer before the keyboard is still, act on
// nothing and wait for it to be still again. A click begun before the user could see the window is
// typing; one after its first moment is theirs.
constexpr std::array<std::array<Rule, inputs>, states> table{{
    /* offView */
    {{held(settling), held(heldBack), held(off), held(off), held(off), held(off), held(off), acts(off),
      held(off), typed(off), typed(off), typed(off), typed(off), typed(off), typed(off)}},
    /* unfocused */
    {{held(settling), held(heldBack), held(unfocused), held(off), held(unfocused), held(unfocused),
      held(unfocused), acts(unfocused), held(unfocused), typed(unfocused), typed(unfocused), typed(unfocused),
      typed(unfocused), typed(unfocused), used(true, aimed)}},
    /* settling: came up quiet; after the still second it listens, the ring on the default control */
    {{held(settling), held(heldBack), held(unfocused), held(off), held(listening, Hint::hide), held(settling),
      held(settling), acts(settling), held(settling), typed(heldBack), typed(heldBack), typed(heldBack),
      typed(heldBack), typed(heldBack), used(true, aimed)}},
    /* heldBack: after the still second it needs a move */
    {{held(settling), held(heldBack), held(unfocused), held(off), held(needsMove), held(heldBack),
      held(heldBack), acts(heldBack), held(heldBack), typed(heldBack), typed(heldBack), typed(heldBack),
      typed(heldBack), typed(heldBack), used(true, aimed)}},
    /* needsMove: a move only shows the ring where the focus is; an answer key is a typist's, and the
       hint says how to answer */
    {{held(settling), held(heldBack), held(unfocused), held(off), held(needsMove), held(needsMove),
      held(needsMove), acts(needsMove), held(needsMove), held(looking, Hint::hide), typed(heldBack),
      typed(heldBack, Hint::show), typed(heldBack), typed(heldBack), used(true, aimed)}},
    /* listening: a move moves the ring; an answer key acts where it is */
    {{held(settling), held(heldBack), held(unfocused), held(off), held(listening), held(listening),
      acts(listening), acts(listening), held(listening), acts(looking), acts(looking), acts(listening),
      typed(heldBack), typed(heldBack), used(true, aimed)}},
    /* looking: any key within a look after a move is a typist's (Up then Return in a shell); a look
       with no key, the user has seen where the ring is */
    {{held(settling), held(heldBack), held(unfocused), held(off), held(looking), used(false, listening),
      acts(looking), acts(looking), held(looking), typed(heldBack), acts(looking), typed(heldBack),
      typed(heldBack), typed(heldBack), used(true, aimed)}},
    /* aimed: every key acts until the window loses the keyboard */
    {{held(settling), held(heldBack), held(unfocused), held(off), held(aimed), held(aimed), acts(aimed),
      acts(aimed), held(aimed), acts(aimed), acts(aimed), acts(aimed), acts(aimed), typed(heldBack),
      used(true, aimed)}},
    /* ended: the gate is gone */
    {{acts(ended), acts(ended), acts(ended), acts(ended), acts(ended), acts(ended), acts(ended), acts(ended),
      held(ended), acts(ended), acts(ended), acts(ended), acts(ended), acts(ended), acts(ended)}},
}};
static_assert(sizeof(table) == sizeof(Rule) * states * inputs, "a rule for every state and every input");

} // namespace

bool InputPolicy::showsRing(State state)
{
    return state == listening || state == looking || state == aimed || state == ended;
}

InputPolicy::Rule InputPolicy::rule(State state, Input input)
{
    return table[std::size_t(state)][std::size_t(input)];
}

InputPolicy::Input InputPolicy::click(qint64 time, std::optional<qint64> onViewSince,
                                      std::optional<qint64> cameUpAt)
{
    if (!onViewSince || time < *onViewSince + firstMomentMs)
        return Input::clickUnseen;
    if (cameUpAt && time >= *cameUpAt && time < *cameUpAt + firstMomentMs)
        return Input::clickUnseen;
    return Input::clickSeen;
}

std::optional<qint64> InputPolicy::nextChange(qint64 time) const
{
    const std::optional<qint64> next = due();
    return next && *next > time ? next : std::nullopt;
}

std::optional<qint64> InputPolicy::due() const
{
    switch (m_state) {
    case State::settling:
    case State::heldBack: {
        const qint64 from = qMax(m_lastTyping.value_or(0), m_cameUpAt.value_or(0));
        return from + stillMs;
    }
    case State::looking:
        return m_lastMove.value_or(0) + lookMs;
    default:
        return std::nullopt;
    }
}

InputPolicy::State InputPolicy::stateAt(qint64 time) const
{
    const std::optional<qint64> when = due();
    if (!when || time < *when)
        return m_state;
    const Rule passed = rule(m_state, m_state == State::looking ? Input::lookPassed : Input::stillSecond);
    return passed.uses && m_lasting == Lasting::untilUsed ? State::ended : passed.next;
}

bool InputPolicy::hintAt(qint64 time) const
{
    return m_hint && !showsRing(stateAt(time));
}

InputPolicy::Rule InputPolicy::take(Input input, qint64 time)
{
    const State before = stateAt(time);
    if (showsRing(before))
        m_hint = false;
    Rule verdict = rule(before, input);
    if (verdict.uses && m_lasting == Lasting::untilUsed)
        verdict.next = State::ended;
    if (verdict.types)
        m_lastTyping = qMax(m_lastTyping.value_or(time), time);
    if (input == Input::cameUpQuiet || input == Input::cameUpAfterInput)
        m_cameUpAt = time;
    if (verdict.next == State::looking && (input == Input::move || input == Input::moveRepeat))
        m_lastMove = time;
    if (verdict.hint == Hint::show)
        m_hint = true;
    else if (verdict.hint == Hint::hide || showsRing(verdict.next))
        m_hint = false;
    m_state = verdict.next;
    return verdict;
}

} // namespace stillwick
