#pragma once

#include "PlannerSignIn.h"
#include "TestSupport.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "shell/AppModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>

namespace stillwick::test {

// 9:00 UTC on Monday 2 March 2026, planner day "mon" (index 2): where the hub's clock starts.
inline QDateTime hubStart()
{
    return QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
}

// The hub from the real services over fake seams, its history and preferences in a folder of
// its own, the clock at 9:00 UTC on Monday 2 March 2026 (planner day "mon", index 2). Signed
// in to the planner when asked: a refresh token waits in the keyring. Its history file is a copy
// of `historyFixture` when one is given.
class ViewsHub {
public:
    explicit ViewsHub(bool signedIn = false, const QString &historyFixture = {})
        : m_previousDataHome(qgetenv("XDG_DATA_HOME")), fakes(m_home.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/data")).toLocal8Bit());
        fakes.clock.setNow(hubStart());
        if (!historyFixture.isEmpty()) {
            const QString folder = m_home.path() + QStringLiteral("/data/Stillwick");
            if (!QDir().mkpath(folder) ||
                !QFile::copy(historyFixture, folder + QStringLiteral("/history.json")))
                ADD_FAILURE() << "cannot copy " << historyFixture.toStdString();
        }
        if (signedIn)
            leaveSignIn(fakes);
        relaunch();
    }

    ~ViewsHub()
    {
        hub.reset();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    AppModel &operator*() const { return *hub; }
    AppModel *operator->() const { return hub.get(); }

    // A new hub on the same files and seams, as the next launch builds it `secondsAway` after
    // the one before went (without its quit).
    void relaunch(double secondsAway = 0)
    {
        hub.reset();
        fakes.clock.advance(secondsAway);
        const PlatformSeams seams = fakes.seams();
        hub = std::make_unique<AppModel>(PlatformSeams{
            seams.clock, seams.workspace, seams.browserBridge, sleepWake ? *sleepWake : seams.sleepWake,
            seams.notifications, seams.soundOutput, seams.secretStore, seams.urlOpener, seams.network,
            keyboard ? *keyboard : seams.keyboard, seams.defaults});
        hub->preferences().setTimeZone(QTimeZone::utc());
        // The start-up task reads the keyring.
        QCoreApplication::processEvents();
    }

    // Moves the clock on, ticking the session clock as the real one does.
    void advance(double seconds) { fakes.clock.advance(seconds); }

private:
    QTemporaryDir m_home;
    QByteArray m_previousDataHome;

public:
    FakePlatform fakes;
    // Real backends a test on a desktop puts in place of the fakes, from the next launch on.
    KeyboardActivity *keyboard = nullptr;
    SleepWakeSource *sleepWake = nullptr;
    std::unique_ptr<AppModel> hub;
};

inline VerdaleTask task(const QString &id, const QString &title, int dayIndex, const QString &dayID,
                        std::optional<QString> categoryID = std::nullopt)
{
    VerdaleTask t;
    t.id = id;
    t.title = title;
    t.dayIndex = dayIndex;
    t.dayID = dayID;
    t.categoryID = categoryID;
    return t;
}

} // namespace stillwick::test
