#pragma once

#include <QObject>
#include <QUuid>
#include <optional>

namespace stillwick {

// What a chooser stands on: the mode (none until it first appears) and the length in minutes.
// The choosers of one prompt on several screens share one, so that what is chosen on one screen
// is what Start starts on each of them; it is set when the first of them appears.
class SessionChoice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QUuid> &modeID() const { return m_modeID; }
    int minutes() const { return m_minutes; }
    // Whether it was ever set: by a chooser's appearance or by a choice.
    bool isSet() const { return m_isSet; }
    void set(const std::optional<QUuid> &modeID, int minutes);

Q_SIGNALS:
    void changed();

private:
    std::optional<QUuid> m_modeID;
    int m_minutes = 25;
    bool m_isSet = false;
};

} // namespace stillwick
