#pragma once

#include <QList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace stillwick {

class ClockTimer;
class KeyboardActivity;

// Pairs the keys the desktop reports with those a window gets, by the display's time stamp that
// both carry. The two come over different connections, in either order: a report the window does
// not get within `matchMs` was a key typed elsewhere.
class KeyMatcher {
public:
    static constexpr qint64 matchMs = 250;

    // `elsewhere` is called with the stamp of a report that has waited in vain.
    KeyMatcher(KeyboardActivity &keyboard, std::function<void(quint64)> elsewhere);
    ~KeyMatcher();

    // Whether the window has had the key reported at `time`, or one typed after it: it was judged
    // there already.
    bool seen(quint64 time) const;
    // Waits for the window's own event of a reported key.
    void expect(quint64 time);
    // The window got a key from the keyboard at `time`. True when a key reported before it never
    // reached the window: typed elsewhere first.
    bool got(quint64 time);
    // Forgets the reports waiting: what they tell no longer matters.
    void clear();

private:
    KeyboardActivity &m_keyboard;
    std::function<void(quint64)> m_elsewhere;
    std::unique_ptr<ClockTimer> m_wait;
    QList<quint64> m_unmatched;
    std::optional<quint64> m_lastKey;
};

} // namespace stillwick
