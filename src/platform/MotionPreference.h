#pragma once

#include <QObject>
#include <QString>

namespace stillwick {

// Whether the desktop asks applications to leave out animations.
class MotionPreference : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool reducesMotion() const = 0;
    // Which desktop setting gave the answer, for the log and diagnostics; empty when none did.
    virtual QString source() const = 0;

Q_SIGNALS:
    void changed();
};

} // namespace stillwick
