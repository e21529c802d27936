/*
 * Holds one flag that a test flips. The setter stores the new value before it signals, so a slot
 * that asks back already reads the new state.
 */
#pragma once

#include "platform/MotionPreference.h"

namespace stillwick {

// A motion preference set by hand, for tests.
class FakeMotionPreference final : public MotionPreference {
    Q_OBJECT
public:
    using MotionPreference::MotionPreference;

    bool reducesMotion() const override { return m_reduces; }
    QString source() const override { return QStringLiteral("fake"); }

    void setReducesMotion(bool reduces)
    {
        if (reduces == m_reduces)
            return;
        m_reduces = reduces;
        Q_EMIT changed();
    }

private:
    bool m_reduces = false;
};

} // namespace stillwick
