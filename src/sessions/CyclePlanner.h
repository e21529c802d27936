#pragma once

#include "CycleSettings.h"
#include "CycleStep.h"
#include "ModeKind.h"

#include <optional>

namespace stillwick {

// Picks the loop step that follows a finished session. Stateless: the same inputs give the same step.
class CyclePlanner {
public:
    explicit CyclePlanner(const CycleSettings &settings) : m_settings(settings) {}

    const CycleSettings &settings() const { return m_settings; }

    // `completedFocusCount` is today's count of finished focus sessions, the finished one included.
    std::optional<CycleStep> next(ModeKind after, qint64 completedFocusCount) const;

private:
    CycleSettings m_settings;
};

} // namespace stillwick
