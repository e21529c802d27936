#pragma once

#include <QObject>
#include <QUuid>
#include <optional>

namespace stillwick {

// What a chooser stands on: the mode (none until it first appears) and the length in minutes.
// The choosers of one prompt on several screens share one, so that what is chosen on one screen
// is what Start starts on each of them.
class SessionChoice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QUuid> &modeID() const { return m_modeID; }
    int minutes() const { return m_minutes; }
    void set(const std::optional<QUuid> &modeID, int minutes);

Q_SIGNALS:
    void changed();

private:
    std::optional<QUuid> m_modeID;
    int m_minutes = 25;
};

} // namespace stillwick
