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

// Sets of states and of inputs, for rules that hold for several at once.
struct States {
    quint32 bits = 0;
};
struct Inputs {
    quint32 bits = 0;
};
constexpr States operator|(States a, State b)
{
    return {a.bits | 1u << int(b)};
}
constexpr States operator|(State a, State b)
{
    return States{} | a | b;
}
constexpr Inputs operator|(Inputs a, Input b)
{
    return {a.bits | 1u << int(b)};
}
constexpr Inputs operator|(Input a, Input b)
{
    return Inputs{} | a | b;
}
constexpr States only(State s)
{
    return States{} | s;
}
constexpr Inputs only(Input i)
{
    return Inputs{} | i;
}
constexpr States except(States all, States some)
{
    return {all.bits & ~some.bits};
}
constexpr Inputs except(Inputs all, Inputs some)
{
    return {all.bits & ~some.bits};
}
constexpr States anyState{(1u << states) - 1};
constexpr Inputs anyInput{(1u << inputs) - 1};

// The next state of a rule that keeps the state the window was in.
constexpr State stays = State::count;

// What an input does, in the words of the rules below.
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
// The user's own use of the window (a click on what they see, a look after a move): a window guarded
// until used is theirs from now on. A click reaches the window; a look has nothing to reach it with.
enum class Reaches : bool { nothing, window };
constexpr Rule used(Reaches reaches, State next)
{
    return {reaches == Reaches::window, false, next, Hint::hide, true};
}

struct Cells {
    States when;
    Inputs input;
    Rule rule;
};

constexpr State off = State::offView, unfocused = State::unfocused, settling = State::settling,
                heldBack = State::heldBack, needsMove = State::needsMove, listening = State::listening,
                looking = State::looking, aimed = State::aimed, ended = State::ended;

constexpr States guarded = except(anyState, only(ended));
// On view, waiting for the keyboard to be still or for a move: the ring hidden.
constexpr States waiting = settling | heldBack | needsMove;
// Where an answer key acts or a move moves the ring.
constexpr States ringShown = listening | looking | aimed;
constexpr Inputs keys = Input::modifier | Input::continuation | Input::heldContinuation | Input::move |
                        Input::moveRepeat | Input::answer | Input::typing;
constexpr Inputs clicks = Input::clickUnseen | Input::clickSeen;

// The whole policy, each rule for the states it names and the inputs that arrive in them. Every state
// meets every input in exactly one rule: the check below the list fails to compile otherwise.
constexpr Cells rules[] = {
    // Coming up is as when first shown, whatever came before; going off view or losing the keyboard
    // holds everything back.
    {guarded, only(Input::cameUpQuiet), held(settling)},
    {guarded, only(Input::cameUpAfterInput), held(heldBack)},
    {except(guarded, only(off)), only(Input::lostKeyboard), held(unfocused)},
    {only(off), only(Input::lostKeyboard), held(stays)},
    {guarded, only(Input::wentOffView), held(off)},

    // Time: a still second after quiet listens, the ring on the default control; after typing, only a
    // move shows where the keys go. A look with no key after a move: the user has seen the ring.
    {only(settling), only(Input::stillSecond), held(listening, Hint::hide)},
    {only(heldBack), only(Input::stillSecond), held(needsMove)},
    {except(guarded, settling | heldBack), only(Input::stillSecond), held(stays)},
    {only(looking), only(Input::lookPassed), used(Reaches::nothing, listening)},
    {except(guarded, only(looking)), only(Input::lookPassed), held(stays)},

    // Not on view, or on view without the keyboard: every key and click is typing, a lone modifier and
    // a release aside. A click on what is on view aims the keys at it.
    {off | unfocused, only(Input::modifier), held(stays)},
    {off | unfocused, only(Input::continuation), acts(stays)},
    {off | unfocused, only(Input::heldContinuation), held(stays)},
    {off | unfocused, Input::move | Input::moveRepeat | Input::answer | Input::typing, typed(stays)},
    {off | unfocused, only(Input::clickUnseen), typed(stays)},
    {only(off), only(Input::clickSeen), typed(stays)},
    {only(unfocused), only(Input::clickSeen), used(Reaches::window, aimed)},

    // Waiting: a lone modifier and a release neither type nor answer; anything else before the
    // keyboard is still is typing. Still after typing, the first move only shows the ring where the
    // focus is, and an answer key is a typist's, which the hint answers.
    {waiting, only(Input::modifier), held(stays)},
    {waiting, only(Input::continuation), acts(stays)},
    {waiting, only(Input::heldContinuation), held(stays)},
    {settling | heldBack, Input::move | Input::moveRepeat | Input::answer, typed(heldBack)},
    {only(needsMove), only(Input::move), held(looking, Hint::hide)},
    {only(needsMove), only(Input::moveRepeat), typed(heldBack)},
    {only(needsMove), only(Input::answer), typed(heldBack, Hint::show)},
    {waiting, Input::typing | Input::clickUnseen, typed(heldBack)},
    {waiting, only(Input::clickSeen), used(Reaches::window, aimed)},

    // The ring shows: a move moves it, and any key within a look after it is a typist's (Up then
    // Return in a shell); an answer key a look or more after acts where the ring is.
    {ringShown, Input::modifier | Input::continuation, acts(stays)},
    {ringShown, only(Input::heldContinuation), held(stays)},
    {only(listening), Input::move | Input::moveRepeat, acts(looking)},
    {only(listening), only(Input::answer), acts(listening)},
    {only(looking), only(Input::moveRepeat), acts(looking)},
    {only(looking), Input::move | Input::answer, typed(heldBack)},
    {listening | looking, only(Input::typing), typed(heldBack)},
    // Aimed by a click: every key acts until the window loses the keyboard.
    {only(aimed), Input::move | Input::moveRepeat | Input::answer | Input::typing, acts(aimed)},
    {ringShown, only(Input::clickUnseen), typed(heldBack)},
    {ringShown, only(Input::clickSeen), used(Reaches::window, aimed)},

    // The gate is gone: everything acts, but the release of a key whose press it held back.
    {only(ended), except(anyInput, only(Input::heldContinuation)), acts(stays)},
    {only(ended), only(Input::heldContinuation), held(stays)},
};

struct Table {
    std::array<std::array<Rule, inputs>, states> rules{};
    std::array<std::array<int, inputs>, states> set{};
};

constexpr Table build()
{
    Table table;
    for (const Cells &cells : rules) {
        for (int s = 0; s < states; ++s) {
            for (int i = 0; i < inputs; ++i) {
                if (!(cells.when.bits >> s & 1u) || !(cells.input.bits >> i & 1u))
                    continue;
                Rule rule = cells.rule;
                if (rule.next == stays)
                    rule.next = State(s);
                table.rules[s][i] = rule;
                ++table.set[s][i];
            }
        }
    }
    return table;
}

constexpr Table table = build();

// The first cell that no rule sets or that two rules set, as state * 100 + input; -1 when none.
constexpr int firstFaultyCell()
{
    for (int s = 0; s < states; ++s) {
        for (int i = 0; i < inputs; ++i) {
            if (table.set[s][i] != 1)
                return s * 100 + i;
        }
    }
    return -1;
}

// Names the faulty cell in the compiler's message: Unruled<state, input, how many rules set it>.
template <State state, Input input, int timesSet> struct Unruled {
    static_assert(timesSet == 1, "every state meets every input in exactly one rule");
    static constexpr bool ok = true;
};
constexpr int faulty = firstFaultyCell();
constexpr int faultyState = faulty < 0 ? 0 : faulty / 100;
constexpr int faultyInput = faulty < 0 ? 0 : faulty % 100;
static_assert(Unruled < State(faultyState), Input(faultyInput),
              faulty<0 ? 1 : table.set[faultyState][faultyInput]>::ok);

} // namespace

bool InputPolicy::showsRing(State state)
{
    return state == listening || state == looking || state == aimed || state == ended;
}

InputPolicy::Rule InputPolicy::rule(State state, Input input)
{
    return table.rules[std::size_t(state)][std::size_t(input)];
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
        // A display's time may be below zero: no typing is none, not a typing at 0.
        std::optional<qint64> from = m_cameUpAt;
        if (m_lastTyping && (!from || *m_lastTyping > *from))
            from = m_lastTyping;
        return from ? std::optional(*from + stillMs) : std::nullopt;
    }
    case State::looking:
        return m_lastMove ? std::optional(*m_lastMove + lookMs) : std::nullopt;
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
