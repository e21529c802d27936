#include "SessionChoice.h"

namespace stillwick {

void SessionChoice::set(const std::optional<QUuid> &modeID, int minutes)
{
    m_modeID = modeID;
    m_minutes = minutes;
    m_isSet = true;
    // Also when nothing moved: a chooser that appears again on the same choice draws it anew.
    Q_EMIT changed();
}

} // namespace stillwick
