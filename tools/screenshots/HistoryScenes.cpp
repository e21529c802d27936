/*
 * Builds the statistics and history screens for pictures, over a hub filled with invented
 * sessions. The state picks the modes and the archive; the archive is written to a scratch data
 * home, and only then is the hub created to read it. A fake clock next moves a running session to
 * its tenth minute, and the view is put on top. The returned widget owns everything beneath it.
 * The data home is an environment variable of the whole process, changed while a scene lives and
 * put back when it goes.
 */
#include "HistoryScenes.h"

#include "PlannerSignIn.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "views/history/HistoryModel.h"
#include "views/history/HistoryView.h"
#include "views/stats/StatsModel.h"
#include "views/stats/StatsView.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>

namespace stillwick::screenshots {
namespace {

// The number fills the last two bytes, so the ids are the same on every run and distinct up to
// 65535: 300 ends in 012c.
QUuid sessionId(int n)
{
    return QUuid(0x5e551000, 0, 0x4000, 0xa0, 0, 0, 0, 0, 0, quint8(n >> 8), quint8(n));
}

// Its id has another prefix than a session's, so equal numbers do not collide. Without a site the
// event's site stays as constructed.
DistractionEvent distraction(const Session &owner, const QDateTime &at, int n, const char *bundle,
                             const char *app, const char *site = nullptr)
{
    DistractionEvent event;
    event.id = QUuid(0xd15ac000, 0, 0x4000, 0xa0, 0, 0, 0, 0, 0, quint8(n >> 8), quint8(n));
    event.sessionID = owner.id;
    event.timestamp = at;
    event.bundleIdentifier = QString::fromLatin1(bundle);
    event.appName = QString::fromLatin1(app);
    if (site)
        event.site = QString::fromLatin1(site);
    return event;
}

// A fortnight of use before `now`: two or three sessions most days, a few cancelled, and
// distractions by six applications and websites.
SessionArchive fortnight(const QDateTime &now, const QList<FocusMode> &modes)
{
    struct Source {
        const char *bundle;
        const char *app;
        const char *site;
    };
    const Source sources[] = {
        {"slack", "Slack", nullptr},
        {"firefox", "Firefox", "news.example.com"},
        {"discord", "Discord", nullptr},
        {"firefox", "Firefox", "video.example"},
        {"org.gnome.Evolution", "Evolution", nullptr},
        {"org.gnome.Nautilus", "Files", nullptr},
    };
    SessionArchive archive;
    int n = 0;
    int distractionCount = 0;
    // Counts down from the oldest day to today, so the sessions are appended in order of time.
    for (int day = 13; day >= 0; --day) {
        if (day == 4 || day == 9)
            continue; // days off break the streak
        // Today has one session, even days two and odd days three. With two days off that makes 29
        // in all.
        const int perDay = day == 0 ? 1 : 2 + day % 2;
        for (int i = 0; i < perDay; ++i) {
            // Rotates through the modes by day and position; the list must not be empty.
            const FocusMode &mode = modes[(day + i) % modes.size()];
            Session s;
            s.id = sessionId(++n);
            s.type = mode.kind == ModeKind::rest ? SessionType::breakTime : SessionType::work;
            s.modeID = mode.id;
            s.modeName = mode.name;
            s.modeKind = mode.kind;
            // Starts at 8, 11 and 14 o'clock, shifted by 0 to 15 minutes: the third session 13
            // days ago starts at 14:05.
            s.startedAt = QDateTime(now.date().addDays(-day), QTime(8 + 3 * i, 5 * (day % 4)), Qt::UTC);
            // A fixed hour could lie after `now`, so today's session is placed relative to it.
            if (day == 0)
                s.startedAt = now.addSecs(-3 * 3600);
            s.plannedDuration = double(mode.defaultMinutes) * 60;
            // Hits, for example, the first session 13 days ago and the second one 12 days ago. A
            // cancelled session keeps a third of its plan, so 1500 planned seconds become 500.
            const bool cancelled = (day + i) % 5 == 3;
            s.status = cancelled ? SessionStatus::cancelled : SessionStatus::completed;
            s.focusedDuration = cancelled ? s.plannedDuration / 3 : s.plannedDuration;
            s.endedAt = s.startedAt.addSecs(qint64(s.focusedDuration));
            s.lastSeenAt = *s.endedAt;
            if (mode.kind == ModeKind::focus) {
                for (int k = 0; k < (day + i) % 4; ++k) {
                    // Neighbouring events take neighbouring sources. For a focus session with day
                    // 13 and i 1 there are two events, from (39 + 1) % 6 = 4 and then 5: Evolution
                    // and Files.
                    const Source &source = sources[(day * 3 + i + k) % 6];
                    s.distractions.append(distraction(s, s.startedAt.addSecs(120 + 60 * k),
                                                      ++distractionCount, source.bundle, source.app,
                                                      source.site));
                }
            }
            archive.sessions.append(s);
        }
    }
    return archive;
}

// The hub over fakes in a home of its own, with the history written where the hub reads it.
class SceneHub {
public:
    SceneHub(const QDateTime &now, const QList<FocusMode> &modes, const SessionArchive &archive,
             bool signedIn)
        : m_previousDataHome(qgetenv("XDG_DATA_HOME")), m_fakes(m_home.path() + QStringLiteral("/config"))
    {
        // Must come before the store's location is asked for and before the hub is made, or both
        // would use the real data home.
        qputenv("XDG_DATA_HOME", QDir(m_home.path()).filePath(QStringLiteral("data")).toLocal8Bit());
        m_fakes.clock.setNow(now);
        if (!archive.sessions.isEmpty()) {
            const Result<QString> location = JSONSessionStore::defaultFileURL();
            if (location.ok())
                (void)JSONSessionStore(location.value(), m_fakes.clock).save(archive);
        }
        // The sign-in has to be in place before the hub starts, since its start-up task looks for
        // it.
        if (signedIn)
            test::leaveSignIn(m_fakes);
        hub = std::make_unique<AppModel>(m_fakes.seams());
        // The sessions were laid out in UTC; the machine's own zone could move them to other hours
        // or days.
        hub->preferences().setTimeZone(QTimeZone::utc());
        hub->modes().setModes(modes);
        // The start-up task reads the keyring.
        QCoreApplication::processEvents();
    }
    ~SceneHub()
    {
        // The hub goes while the variable still points to the scratch folder, so nothing it does
        // on its way out reaches the real one.
        hub.reset();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    void advance(double seconds) { m_fakes.clock.advance(seconds); }

private:
    // The order of these members matters: the fakes are built from the folder's path, and the
    // folder is removed after them.
    QTemporaryDir m_home;
    QByteArray m_previousDataHome;
    FakePlatform m_fakes;

public:
    std::unique_ptr<AppModel> hub;
};

// Holds the hub and the screen's model for as long as the screen is shown.
class HubScreen : public QWidget {
public:
    explicit HubScreen(std::unique_ptr<SceneHub> hub) : m_hub(std::move(hub))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Done by hand because the base class deletes child widgets only after the members, the model
    // and the hub, are gone.
    ~HubScreen() override
    {
        // The views go before the models they show.
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    }

    AppModel &hub() { return *m_hub->hub; }
    SceneHub &scene() { return *m_hub; }
    void hold(std::unique_ptr<QObject> model) { m_model = std::move(model); }
    // The layout makes the view a direct child, which the destructor relies on. This also hides
    // QWidget::show(), so the screen itself is shown through a QWidget pointer.
    void show(QWidget *view) { layout()->addWidget(view); }

private:
    // Declared before the model so that it outlives it; the model was built on this hub.
    std::unique_ptr<SceneHub> m_hub;
    std::unique_ptr<QObject> m_model;
};

// The long name is set before the archive is made, so past sessions and the running one both carry
// it.
QList<FocusMode> sceneModes(const QString &state)
{
    QList<FocusMode> modes = everydayModes();
    if (state == QLatin1String("longname"))
        modes[0].name =
            QStringLiteral("Deep work on the quarterly planning document and its many appendices");
    return modes;
}

// A state that is not recognised gives the same scene as "full". Except for "empty", the clock
// ends ten minutes after the context's time, with nine of them unpaused.
HubScreen *sceneFor(const QString &state, Context &context, bool signedIn = false)
{
    const QList<FocusMode> modes = sceneModes(state);
    const SessionArchive archive =
        state == QLatin1String("empty") ? SessionArchive() : fortnight(context.now(), modes);
    auto *screen = new HubScreen(std::make_unique<SceneHub>(context.now(), modes, archive, signedIn));
    if (state != QLatin1String("empty")) {
        // Ten minutes into a session of the first mode, a minute of it paused.
        screen->hub().sessions().start(modes[0], 50 * 60);
        screen->scene().advance(4 * 60);
        screen->hub().sessions().pause(PauseReason::user);
        screen->scene().advance(60);
        screen->hub().sessions().resume();
        screen->scene().advance(5 * 60);
    }
    return screen;
}

} // namespace

// The view refers to the model, and moving the pointer into the screen leaves the model at the
// same address. The screen has no parent yet, so the caller must delete it or give it one.
QWidget *statsScreen(const QString &state, Context &context)
{
    HubScreen *screen = sceneFor(state, context, state == QLatin1String("signedin"));
    auto model = std::make_unique<StatsModel>(screen->hub());
    screen->show(new StatsView(*model));
    screen->hold(std::move(model));
    return screen;
}

QWidget *historyScreen(const QString &state, Context &context)
{
    // No sign-in is passed on here, so "signedin" looks like "full" on this screen.
    HubScreen *screen = sceneFor(state, context);
    auto model = std::make_unique<HistoryModel>(screen->hub());
    screen->show(new HistoryView(*model));
    screen->hold(std::move(model));
    return screen;
}

} // namespace stillwick::screenshots
