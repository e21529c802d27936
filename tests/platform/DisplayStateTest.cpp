// Whether the app's windows are out of sight and reach (another client's grab, a blank screen), as
// the display's events tell, driven through the fake display as the X11 backend drives it: what
// the app believes must always end with what the display says now.
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeKeyboardActivity.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

using namespace stillwick;

namespace {

using Mode = DisplayState::FocusMode;

// The steps a case is written in. Those starting with out and in are the focus leaving and
// entering the app's window, and the rest of the name is the mode the event carries.
enum class Ev {
    outGrab,
    outUngrab,
    outNormal,
    inGrab,
    inUngrab,
    inNormal,
    inWhileGrabbed,
    // Sent by another client with SendEvent.
    forgedOutGrab,
    forgedInWhileGrabbed,
    // Closes a batch of events. The cases put it after a grab's focus out, because a focus in that
    // arrives before it changes the meaning: with inGrab the grab is the app's own popup, with
    // inUngrab it is already over.
    settle,
    // Input that reaches the app's window shows that nobody else holds the keyboard and that the
    // screen can be seen, so it ends a hold and a blank alike.
    delivered,
    saverOn,
    saverOff,
    powerDown,
    powerUp,
};

// There is no default branch, so a compiler that checks switches over enums can point out a step
// added to Ev and forgotten here.
void apply(FakeKeyboardActivity &keyboard, Ev ev)
{
    switch (ev) {
    case Ev::outGrab:
        return keyboard.focusOut(Mode::grab);
    case Ev::outUngrab:
        return keyboard.focusOut(Mode::ungrab);
    case Ev::outNormal:
        return keyboard.focusOut(Mode::normal);
    case Ev::inGrab:
        return keyboard.focusIn(Mode::grab);
    case Ev::inUngrab:
        return keyboard.focusIn(Mode::ungrab);
    case Ev::inNormal:
        return keyboard.focusIn(Mode::normal);
    case Ev::inWhileGrabbed:
        return keyboard.focusIn(Mode::whileGrabbed);
    case Ev::forgedOutGrab:
        // The second argument marks the event as sent by another client. Such an event must
        // neither start a hold nor get in the way of a real one's end.
        return keyboard.focusOut(Mode::grab, true);
    case Ev::forgedInWhileGrabbed:
        return keyboard.focusIn(Mode::whileGrabbed, true);
    case Ev::settle:
        return keyboard.settle();
    case Ev::delivered:
        return keyboard.deliver(1);
    case Ev::saverOn:
        return keyboard.setScreenBlank(true);
    case Ev::saverOff:
        return keyboard.setScreenBlank(false);
    case Ev::powerDown:
        return keyboard.setPoweredDown(true);
    case Ev::powerUp:
        return keyboard.setPoweredDown(false);
    }
}

// The events run in order on a fresh display; held and blank are what must be true after the last
// of them, not along the way.
struct Case {
    std::string name;
    std::vector<Ev> events;
    bool held;
    bool blank;
};

} // namespace

TEST(DisplayState, EveryHoldAndBlankEndsWithWhatTheDisplaySaysNow)
{
    // The saver and the power state blank the screen independently. With saverOn, powerDown,
    // saverOff the saver's part is gone but the display is still down, so blank stays true; a
    // delivered key clears both at once, as the last row shows.
    const std::vector<Case> cases{
        {"a locker's grab takes the focus", {Ev::outGrab, Ev::settle}, true, false},
        {"the locker lets go", {Ev::outGrab, Ev::settle, Ev::inUngrab}, false, false},
        {"the window manager hands the focus under a locker's grab", {Ev::inWhileGrabbed}, true, false},
        {"the app's own popup grabs", {Ev::outGrab, Ev::inGrab, Ev::settle}, false, false},
        {"under the popup's grab the focus moves",
         {Ev::outGrab, Ev::inGrab, Ev::settle, Ev::inWhileGrabbed},
         false,
         false},
        {"the popup's grab ends",
         {Ev::outGrab, Ev::inGrab, Ev::settle, Ev::outUngrab, Ev::inUngrab, Ev::settle},
         false,
         false},
        {"the focus leaving normally ends no grab", {Ev::outGrab, Ev::settle, Ev::outNormal}, true, false},
        // A window manager's key binding (Alt+F4, a desktop switch) moves the focus while its grab
        // holds the keyboard: the grab's end goes to another client's window.
        {"a grab whose end went elsewhere, then the focus handed back",
         {Ev::outGrab, Ev::settle, Ev::inNormal},
         false,
         false},
        {"a grab whose end went elsewhere, then a key or click delivered",
         {Ev::outGrab, Ev::settle, Ev::delivered},
         false,
         false},
        {"a grab begun and ended in one batch", {Ev::outGrab, Ev::inUngrab, Ev::settle}, false, false},
        {"a forged focus out to a grab", {Ev::forgedOutGrab, Ev::settle}, false, false},
        {"a forged focus under a grab", {Ev::forgedInWhileGrabbed}, false, false},
        {"a forged focus out cannot keep a real grab's end from counting",
         {Ev::outGrab, Ev::settle, Ev::forgedOutGrab, Ev::inUngrab, Ev::settle},
         false,
         false},
        {"the screen saver blanks the screen", {Ev::saverOn}, false, true},
        {"and takes the blank away", {Ev::saverOn, Ev::saverOff}, false, false},
        {"powered down, the saver gone", {Ev::saverOn, Ev::powerDown, Ev::saverOff}, false, true},
        {"powered up again", {Ev::powerDown, Ev::powerUp}, false, false},
        {"a key delivered to a blanked screen's window", {Ev::saverOn, Ev::delivered}, false, false},
        {"a key delivered to a powered down display's window", {Ev::powerDown, Ev::delivered}, false, false},
        {"a grab and a blank together, then a key delivered",
         {Ev::inWhileGrabbed, Ev::saverOn, Ev::powerDown, Ev::delivered},
         false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that no hold or blank carries over into the next. The clock
        // is declared first and so outlives the keyboard built on it.
        FakeClock clock;
        FakeKeyboardActivity keyboard(clock);
        // What the signals said, as a gate that follows them knows it.
        bool toldHeld = false;
        bool toldBlank = false;
        // Taken and returned must alternate, beginning with taken, since toldHeld starts false. A
        // hold that is noticed twice, say by a focus out and then a focus in under the same grab,
        // may be announced once only.
        QObject::connect(&keyboard, &KeyboardActivity::keyboardTaken, [&] {
            EXPECT_FALSE(toldHeld) << "taken twice";
            toldHeld = true;
        });
        QObject::connect(&keyboard, &KeyboardActivity::keyboardReturned, [&] {
            EXPECT_TRUE(toldHeld) << "returned while not taken";
            toldHeld = false;
        });
        QObject::connect(&keyboard, &KeyboardActivity::screenBlankChanged, [&](bool blank) {
            // A second cause must not be announced again: after saverOn has told true, powerDown
            // leaves the screen just as blank, and another true would fail here.
            EXPECT_NE(blank, toldBlank) << "the same blank told twice";
            toldBlank = blank;
        });
        // No event loop runs between the steps or after them, so the signals must come from within
        // these calls for the checks below to see them.
        for (Ev ev : c.events)
            apply(keyboard, ev);
        EXPECT_EQ(keyboard.isKeyboardHeldElsewhere(), c.held);
        EXPECT_EQ(keyboard.isScreenBlank(), c.blank);
        // The signals must lead to the same end as the queries above. A state that changed without
        // being announced passes those and fails here.
        EXPECT_EQ(toldHeld, c.held);
        EXPECT_EQ(toldBlank, c.blank);
    }
}

TEST(DisplayState, ThePowerManagementsReportIsReadAsPoweredDownOnlyWhenEnabledAndNotOn)
{
    struct Row {
        bool enabled;
        std::uint16_t level;
        // False for a disabled power management whatever level it reports: the row with level 3
        // and enabled false expects false, the same level with enabled true expects true.
        bool down;
    };
    // Levels: on, standby, suspend, off.
    for (const Row &row : std::initializer_list<Row>{{false, 0, false},
                                                     {false, 3, false},
                                                     {true, 0, false},
                                                     {true, 1, true},
                                                     {true, 2, true},
                                                     {true, 3, true}}) {
        // The flag prints as 0 or 1, so a failure under "1 2" is the enabled row at suspend.
        SCOPED_TRACE(std::to_string(row.enabled) + " " + std::to_string(row.level));
        EXPECT_EQ(isPoweredDown(row.enabled, row.level), row.down);
    }
}
