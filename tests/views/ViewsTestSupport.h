#pragma once

#include "QtPrinters.h"
#include "TestSupport.h"
#include "platform/Defaults.h"
#include "sessions/FocusMode.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/Session.h"
#include "testing/Fixtures.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>
#include <ostream>
#include <type_traits>
#include <utility>

namespace stillwick::test {

// Preferences and a mode store over a scratch suite, with the modes a test gives.
class ModesFixture {
public:
    ModesFixture()
        : m_defaults(std::make_shared<Defaults>(m_dir.path(), QStringLiteral("views"))),
          preferences(m_defaults, [] { return QStringList(); }), modes(m_defaults, preferences)
    {
    }

    std::shared_ptr<Defaults> defaults() const { return m_defaults; }

    // A fresh mode store over the same suite, as after a relaunch: what was saved.
    QList<FocusMode> savedModes() const
    {
        PreferencesStore prefs(m_defaults, [] { return QStringList(); });
        ModeStore reloaded(m_defaults, prefs);
        return reloaded.modes();
    }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<Defaults> m_defaults;

public:
    PreferencesStore preferences;
    ModeStore modes;
};

inline FocusMode mode(const QString &name, qint64 minutes, ModeKind kind = ModeKind::focus,
                      ModeTint tint = ModeTint::blue)
{
    FocusMode m = test::mode(name, kind, minutes);
    m.tint = tint;
    return m;
}

inline QDateTime at(int minutes, int seconds = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).addSecs(minutes * 60 + seconds);
}

// A session started at 9:00 for `plannedMinutes`.
inline Session sessionFor(double plannedMinutes, SessionType type = SessionType::work)
{
    return test::session(type, at(0), plannedMinutes * 60);
}

// What a view that reads its model again at each `changed` shows: the model's state as of the
// last signal (or of the start). A change the model was not told of leaves it stale.
template <typename Model> class ShownState {
public:
    using State = std::decay_t<decltype(std::declval<const Model &>().state())>;

    explicit ShownState(const Model &model) : m_state(model.state())
    {
        QObject::connect(&model, &Model::changed, &m_context, [this, &model] { m_state = model.state(); });
    }

    const State &state() const { return m_state; }

private:
    QObject m_context;
    State m_state;
};

} // namespace stillwick::test
