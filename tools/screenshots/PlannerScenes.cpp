#include "PlannerScenes.h"

#include "DesktopPalettes.h"
#include "FakePlannerProcess.h"
#include "Scenarios.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleConfig.h"
#include "planner/VerdaleDeepLink.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleSync.h"
#include "planner/VerdaleWeek.h"
#include "platform/fake/FakePlatform.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "shell/AppModel.h"
#include "views/common/Theme.h"
#include "views/planner/VerdaleRowsModel.h"
#include "views/planner/VerdaleScreenModel.h"
#include "views/planner/VerdaleScreenView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace stillwick::screenshots {
namespace {

using test::FakePlannerProcess;
using test::waitUntil;

// A hub over fake seams whose planner is a fake planner process of its own; the page owns
// both and drops its view before them.
class PlannerPage : public QWidget {
public:
    explicit PlannerPage(const QDateTime &now) : m_fakes(m_dir.path() + QStringLiteral("/config"))
    {
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toLocal8Bit());
        m_fakes.clock.setNow(now);
        Defaults &settings = *m_fakes.defaults;
        settings.set(QString::fromLatin1(VerdaleConfig::apiBaseURLKey), m_planner.apiBase());
        settings.set(QString::fromLatin1(VerdaleConfig::apiKeyKey),
                     QString::fromLatin1(FakePlannerProcess::apiKey));
        settings.set(QString::fromLatin1(VerdaleConfig::identitySignInURLKey), m_planner.origin());
        settings.set(QString::fromLatin1(VerdaleConfig::identityTokenURLKey), m_planner.origin());
        settings.set(QStringLiteral("verdaleDesktopAuthURL"),
                     QString(m_planner.origin() + QStringLiteral("/desktop-auth")));
        m_hub = std::make_unique<AppModel>(m_fakes.seams());
        m_hub->preferences().setTimeZone(QTimeZone::utc());
        waitUntil([&] { return m_hub->isStartupFinished(); });
        setLayout(new QVBoxLayout);
        layout()->setContentsMargins(0, 0, 0, 0);
    }
    ~PlannerPage() override { qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly)); }

    AppModel &hub() { return *m_hub; }
    FakePlannerProcess &planner() { return m_planner; }
    FakeClock &clock() { return m_fakes.clock; }
    FakePlatform &fakes() { return m_fakes; }

    // Waits for a task of the hub to end, as the app's event loop would.
    template <typename T> void await(QCoro::Task<T> task)
    {
        bool done = false;
        [](QCoro::Task<T> inner, bool &finished) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
            }
            finished = true;
        }(std::move(task), done);
        waitUntil([&] { return done; }, 10000);
    }

private:
    QTemporaryDir m_dir;
    FakePlannerProcess m_planner;
    FakePlatform m_fakes;
    std::unique_ptr<AppModel> m_hub;
};

// This week as the planner has it on Monday morning: three tasks today (one done), two left
// over from the weekend, three habits with one done.
void seed(PlannerPage &page, const QDateTime &now)
{
    QByteArray json = R"({"planner": {"WEEK": {
        "masterTasks": [{"id": "m1", "categoryId": "work", "estimateMin": 50},
                        {"id": "m2", "categoryId": "c1", "priority": "high", "estimateMin": 45}],
        "days": [{"id": "sat", "tasks": [{"id": "t5", "text": "Read chapter 3", "order": 1}]},
                 {"id": "sun", "tasks": [{"id": "t6", "text": "Tidy the notes", "order": 1}]},
                 {"id": "mon", "tasks": [
                     {"id": "t1", "text": "Essay outline", "order": 1, "masterId": "m1", "timeSpent": 1260},
                     {"id": "t2", "text": "Slides for Thursday's seminar", "order": 2, "masterId": "m2"},
                     {"id": "t3", "text": "Reply to the reviewers", "order": 3},
                     {"id": "t4", "text": "Book the room", "order": 4, "done": true}]}]}},
        "habits": [{"id": "h1", "name": "Read 20 pages"}, {"id": "h2", "name": "Stretch"},
                   {"id": "h3", "name": "Practise the cello"}],
        "categories": [{"id": "c1", "label": "Thesis", "color": "#9f4bbb"}]})";
    json.replace("WEEK", VerdaleWeek::weekID(now, QTimeZone::utc()).toLatin1());
    page.planner().seed(QJsonDocument::fromJson(json).object());
}

void signIn(PlannerPage &page)
{
    page.await(page.hub().verdaleAuth().signIn(QString::fromLatin1(FakePlannerProcess::email),
                                               QString::fromLatin1(FakePlannerProcess::password)));
    page.await(page.hub().verdaleSync()->markHabitDone(QStringLiteral("h2")));
    page.await(page.hub().refreshVerdale(true));
}

void typeInto(QLineEdit *field, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
}

} // namespace

QWidget *plannerScreen(const QString &state, Context &context)
{
    // The desktop's own palette, light or dark as the picture is, with no placeholder colour of
    // its own, as KDE's.
    if (state == QLatin1String("desktop-palette"))
        QApplication::setPalette(test::desktopPalette(Theme::isDark(QGuiApplication::palette())));
    auto *page = new PlannerPage(context.now());
    AppModel &hub = page->hub();
    hub.modes().setModes(everydayModes());
    seed(*page, context.now());
    // No keyring: signed in for this run only, and signed out again.
    if (state.startsWith(QLatin1String("nokeyring")))
        page->fakes().secretStore.setAvailable(false);
    // A keyring service that has no default keyring.
    if (state == QLatin1String("nodefaultkeyring"))
        page->fakes().secretStore.setHasDefaultKeyring(false);
    if (state != QLatin1String("signedout") && state != QLatin1String("password") &&
        state != QLatin1String("browser") && state != QLatin1String("desktop-palette"))
        signIn(*page);

    if (state == QLatin1String("nokeyring-signedout"))
        page->await(hub.signOutOfVerdale());
    if (state == QLatin1String("running")) {
        // Reading on the reviewers' reply for twelve minutes.
        const QList<VerdaleTask> tasks = hub.verdaleTasks();
        for (const VerdaleTask &task : tasks) {
            if (task.id == QLatin1String("t3"))
                hub.startOnVerdale(task, hub.modes().modes().at(1));
        }
        page->clock().advance(12 * 60);
    } else if (state == QLatin1String("account-notice")) {
        VerdaleDeepLink::Focus foreign;
        foreign.taskID = QStringLiteral("t1");
        foreign.uid = QStringLiteral("someone-else");
        hub.handle(VerdaleDeepLink::focus(foreign));
    } else if (state == QLatin1String("web-timer")) {
        page->planner().seed(QJsonObject{
            {QStringLiteral("live"),
             QJsonArray{QJsonObject{{QStringLiteral("deviceId"), QStringLiteral("web-1")},
                                    {QStringLiteral("source"), QStringLiteral("web")},
                                    {QStringLiteral("state"), QStringLiteral("running")},
                                    {QStringLiteral("taskTitle"), QStringLiteral("Essay outline")}}}}});
        page->await(hub.verdalePresence()->refreshOthers());
    }

    // The screen's own refresh when shown finds the lists fresh, so no picture catches it loading.
    if (hub.verdaleAuth().isSignedIn() && state != QLatin1String("offline"))
        page->await(hub.refreshVerdale(true));
    auto *view = new VerdaleScreenView(new VerdaleScreenModel(hub));
    page->layout()->addWidget(view);
    if (state.startsWith(QLatin1String("tasks")) || state == QLatin1String("running"))
        view->model().setShowsEarlier(true);
    // The keys on today's second task, as one Down after they arrive on the first leaves them.
    if (state == QLatin1String("tasks-keys")) {
        auto *list = view->findChild<QListView *>(QStringLiteral("verdaleList"));
        int tasks = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data(VerdaleRowsModel::kindRole).toInt() == int(VerdaleScreenModel::Row::Kind::task) &&
                ++tasks == 2) {
                list->setCurrentIndex(index);
                break;
            }
        }
    }
    if (state == QLatin1String("password")) {
        view->findChild<QToolButton *>(QStringLiteral("passwordDisclosure"))->click();
        typeInto(view->findChild<QLineEdit *>(QStringLiteral("emailField")),
                 QString::fromLatin1(FakePlannerProcess::email));
        auto *password = view->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        typeInto(password, QStringLiteral("not my password"));
        view->findChild<QPushButton *>(QStringLiteral("signInButton"))->click();
        waitUntil([&] { return !hub.verdaleAuth().isSigningIn(); });
    } else if (state == QLatin1String("desktop-palette")) {
        // The fields empty: their placeholders are their only labels.
        view->findChild<QToolButton *>(QStringLiteral("passwordDisclosure"))->click();
    } else if (state == QLatin1String("browser")) {
        view->findChild<QPushButton *>(QStringLiteral("googleSignInButton"))->click();
        waitUntil([&] { return hub.verdaleAuth().isWaitingForBrowser(); });
    } else if (state == QLatin1String("offline")) {
        // The planner goes away; a forced refresh finds nobody there, and the screen's own refresh
        // when shown is still within the last good one's 20 seconds.
        page->planner().fail(QStringLiteral("/api/*"), QStringLiteral("drop"), 10);
        page->await(hub.refreshVerdale(true));
    }
    return page;
}

} // namespace stillwick::screenshots
