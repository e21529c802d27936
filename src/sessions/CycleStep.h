/*
 * Holds a loop step as a case and a length; the planner builds it through the factories, and the
 * coordinator asks kind() what to plan after it.
 */
#pragma once

#include "ModeKind.h"

#include <QString>

namespace stillwick {

// One step of the automatic loop, with the exact length in seconds its session starts with.
struct CycleStep {
    enum class Case { focus, shortBreak, longBreak };

    Case type = Case::focus;
    double seconds = 0;

    static CycleStep focus(double seconds) { return {Case::focus, seconds}; }
    static CycleStep shortBreak(double seconds) { return {Case::shortBreak, seconds}; }
    static CycleStep longBreak(double seconds) { return {Case::longBreak, seconds}; }

    // The length counts too: a short break changed from 300 to 360 seconds is a different step, so
    // the coordinator announces it.
    bool operator==(const CycleStep &) const = default;

    // Both breaks map to rest, so the planner follows either with focus.
    ModeKind kind() const { return type == Case::focus ? ModeKind::focus : ModeKind::rest; }
    QString title() const
    {
        switch (type) {
        case Case::focus:
            return QStringLiteral("Focus");
        case Case::shortBreak:
            return QStringLiteral("Short break");
        case Case::longBreak:
            return QStringLiteral("Long break");
        }
        return QStringLiteral("Focus");
    }
};

} // namespace stillwick
