#pragma once

#include "platform/Defaults.h"
#include "sessions/FocusMode.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class QWidget;

namespace stillwick {
class AppModel;
}
namespace stillwick::test {
class FullFileSystem;
}

namespace stillwick::screenshots {

// What every screen is built from: stores over a scratch folder holding fixed modes, and the
// fixed clock.
class Context {
public:
    Context();

    QDateTime now() const;
    ModeStore &modes() { return *m_modes; }
    PreferencesStore &preferences() { return *m_preferences; }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<Defaults> m_defaults;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<ModeStore> m_modes;
};

// Builds a screen in one of its states; the widget is shown at the scenario's size. An empty
// height means the widget's own height for the width.
using ScreenBuilder = std::function<QWidget *(const QString &state, Context &context)>;

struct Screen {
    QString name;
    ScreenBuilder build;
};

// One picture: a screen in a state at a size. Every scenario is taken light and dark, at
// scale 1 and 2, unless it names its own.
struct Scenario {
    QString screen;
    QString state;
    QSize size;
    QList<bool> darkness = {false, true};
    QList<int> scales = {1, 2};
    // The object name of a control the keyboard's focus is brought onto with Tab before the
    // picture; the state then ends in "-focus-<label>", and the builder gets the part before.
    QString focus;
};

// A scenario with the keyboard's focus on a control.
Scenario withFocus(Scenario scenario, const QString &label, const QString &control);

// Fixed identities, so that object names and pictures do not change from run to run.
QUuid fixedId(int n);
FocusMode makeMode(int n, const QString &name, const QString &symbol, ModeTint tint, qint64 minutes,
                   ModeKind kind = ModeKind::focus, AppRule rule = AppRule::off, QStringList apps = {});

// Five modes of everyday use: three focus modes and two rest modes, with fixed identities.
QList<FocusMode> everydayModes();

// Puts the history folder under `dataHome` on a small memory file system filled to the brim,
// for the states of a failed save; none where mounting is not possible (it says why on stderr,
// and the builder then returns no widget, which skips the picture).
std::unique_ptr<test::FullFileSystem> fullHistoryDisk(const QString &dataHome);
// The hub's settings file turned into a link in a circle, and a change that cannot be saved.
void breakSettingsFile(stillwick::AppModel &hub);

QList<Screen> screens();
QList<Scenario> scenarios();

// A page whose paints move on once it is laid out and on the screen (a roll caught half-way):
// `moment` is run then, and the picture is what its repaints, partial ones included, left on
// the screen, not the page painted whole.
void catchOnScreen(QWidget *page, std::function<void()> moment);
// The moment the page waits for, once; none for a page painted whole.
std::function<void()> takeMoment(const QWidget *page);

} // namespace stillwick::screenshots
