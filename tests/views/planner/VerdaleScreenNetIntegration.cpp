// The planner screen against tools/fake-planner over real HTTP, offscreen, on a moved clock:
// every step goes through the screen's own controls.
#include "AwaitTask.h"
#include "FakePlannerProcess.h"
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "HubFixture.h"
#include "QtPrinters.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleConfig.h"
#include "planner/VerdalePresence.h"
#include "planner/VerdaleSync.h"
#include "planner/VerdaleWeek.h"
#include "sessions/JSONSessionStore.h"
#include "sessions/ModeStore.h"
#include "sessions/PreferencesStore.h"
#include "sessions/SessionManager.h"
#include "shell/FocusLinks.h"
#include "views/mainwindow/MainWindow.h"
#include "views/mainwindow/MainWindowController.h"
#include "views/planner/FocusLinkQuestion.h"
#include "views/planner/VerdaleRowsModel.h"
#include "views/planner/VerdaleScreenTexts.h"
#include "views/planner/VerdaleScreenView.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <algorithm>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

using Part = VerdaleRowDelegate::Part;
using Kind = VerdaleScreenModel::Row::Kind;

// 9:00 UTC on Monday 2 March 2026: planner day "mon".
const QDateTime startInstant = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
const QString signInPath = QStringLiteral("/v1/accounts:signInWithPassword");
// requests() matches by prefix, so this also counts requests to a single record below the path,
// such as the DELETE at sign-out.
const QString livePath = QStringLiteral("/api/planner/focus/live");

// Each test gets its own fake planner, a hub pointed at it and, once show() is called, a screen
// over that hub. SetUp leaves the app started but signed out, so a test picks the order: signIn()
// before show() opens on the lists, show() alone opens on the sign-in.
class VerdaleScreenNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useFixedLook();
        // A failed assertion in SetUp keeps the test body from running, so no test goes on against
        // a dead planner.
        ASSERT_TRUE(fake.isRunning());
        // The addresses go into the settings before hub.build(), so the hub finds the fake's from
        // the start.
        Defaults &settings = *hub.fakes.defaults;
        settings.set(QString::fromLatin1(VerdaleConfig::apiBaseURLKey), fake.apiBase());
        settings.set(QString::fromLatin1(VerdaleConfig::apiKeyKey),
                     QString::fromLatin1(test::FakePlannerProcess::apiKey));
        settings.set(QString::fromLatin1(VerdaleConfig::identitySignInURLKey), fake.origin());
        settings.set(QString::fromLatin1(VerdaleConfig::identityTokenURLKey), fake.origin());
        settings.set(QStringLiteral("verdaleDesktopAuthURL"),
                     QString(fake.origin() + QStringLiteral("/desktop-auth")));
        hub.fakes.clock.setNow(startInstant);
        // The week's id comes from the same instant the clock was moved to, in the time zone the
        // preferences get below. With another zone or instant the seeded days could land outside
        // the week the app asks for.
        const QString week = VerdaleWeek::weekID(startInstant, QTimeZone::utc());
        // Master m1 gives t1 its category and an estimate, m3 gives t3 the category named Thesis
        // and a high priority. t2 is done and t0 lies on Saturday, so today's list shows t1 and t3
        // and the earlier group holds t0.
        QByteArray seed = R"({"planner": {"WEEK": {
            "masterTasks": [{"id": "m1", "categoryId": "work", "estimateMin": 50},
                            {"id": "m3", "categoryId": "c1", "priority": "high"}],
            "days": [{"id": "sat", "tasks": [{"id": "t0", "text": "Saturday's", "order": 1}]},
                     {"id": "mon", "tasks": [{"id": "t1", "text": "Essay", "order": 1, "masterId": "m1"},
                                             {"id": "t2", "text": "Done one", "order": 2, "done": true},
                                             {"id": "t3", "text": "Slides", "order": 3, "masterId": "m3"}]}]}},
            "habits": [{"id": "h1", "name": "Read"}],
            "categories": [{"id": "c1", "label": "Thesis", "color": "#123456"}]})";
        // The week's id is a key of the JSON, hence the placeholder in the raw string.
        seed.replace("WEEK", week.toLatin1());
        fake.seed(QJsonDocument::fromJson(seed).object());
        hub.build();
        hub.hub().preferences().setTimeZone(QTimeZone::utc());
        ASSERT_TRUE(test::waitUntil([&] { return hub.hub().isStartupFinished(); }));
    }

    // The screen goes while the hub its model was given still exists. A test that has already
    // dropped it leaves a null pointer, and resetting that does nothing.
    void TearDown() override { view.reset(); }

    AppModel &app() { return hub.hub(); }

    VerdaleScreenView &show()
    {
        // The new screen is complete before the old one is destroyed, so a test may call this
        // again; widgets found in the old screen are dangling afterwards.
        view = std::make_unique<VerdaleScreenView>(new VerdaleScreenModel(app()));
        view->resize(720, 600);
        view->show();
        return *view;
    }

    // Needs a screen from show(). A missing child is reported and comes back as null, and since
    // callers use the result directly, the name has to exist in the view.
    template <typename T> T *find(const char *name)
    {
        T *child = view->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(child) << name;
        return child;
    }

    bool signedInPage() { return find<QStackedWidget>("verdalePages")->currentIndex() == 1; }
    // isVisible() is false for a child of a hidden widget too, so whatever sits on the page not
    // shown counts as hidden.
    bool visible(const char *name) { return find<QWidget>(name)->isVisible(); }
    QString text(const char *name) { return find<QLabel>(name)->text(); }

    // Goes straight to the hub's auth object and past the form. An assertion that fails here ends
    // this helper, not the test that called it.
    void signIn()
    {
        test::await(app().verdaleAuth().signIn(QString::fromLatin1(test::FakePlannerProcess::email),
                                               QString::fromLatin1(test::FakePlannerProcess::password)));
        ASSERT_TRUE(app().verdaleAuth().isSignedIn());
    }

    const VerdaleRowsModel &rows()
    {
        // The cast is unchecked: it holds as long as the list has the rows model itself and no
        // proxy in between.
        return *static_cast<const VerdaleRowsModel *>(find<QListView>("verdaleList")->model());
    }
    // Hands out a copy, which stays good when a refresh replaces the model's rows. Tests that read
    // through it with -> have to be sure the row is listed.
    std::optional<VerdaleScreenModel::Row> row(const QString &id)
    {
        const int index = rows().indexOf(id);
        return index < 0 ? std::nullopt : std::optional(rows().row(index));
    }
    bool listed(const QString &id) { return rows().indexOf(id) >= 0; }
    // Until the row is listed and the refresh that brought it has ended.
    bool waitForRow(const QString &id)
    {
        // Waiting for the refresh as well keeps a test from clicking rows that are about to be
        // replaced.
        return test::waitUntil([&] { return listed(id) && !app().isLoadingVerdale(); });
    }

    // The place of the part is looked up at the moment of the click, since rows move when the
    // group opens or a refresh comes in. An empty id is used for the toggle.
    void click(const QString &id, Part part)
    {
        const QRect rect = view->rowPartRect(id, part);
        QStringList listedIDs;
        for (const VerdaleScreenModel::Row &each : rows().rows())
            listedIDs.append(each.id.isEmpty() ? each.title : each.id);
        ASSERT_FALSE(rect.isEmpty()) << id.toStdString() << " among " << listedIDs.join(u',').toStdString();
        test::clickAt(find<QListView>("verdaleList")->viewport(), rect.center());
    }

    // The mode actions are named "start/" or "pin/" plus modeKey(). The row's menu has to be open
    // already; without it, or without the action, the failure is reported and null returned.
    QAction *menuAction(const QString &name)
    {
        QMenu *menu = view->openMenu();
        EXPECT_TRUE(menu);
        if (!menu)
            return nullptr;
        QAction *action = menu->findChild<QAction *>(name);
        for (QMenu *sub : menu->findChildren<QMenu *>()) {
            if (!action)
                action = sub->findChild<QAction *>(name);
        }
        EXPECT_TRUE(action) << name.toStdString();
        return action;
    }

    // Counts what the fake has logged since the last clearRequests(), with the path as a prefix
    // and the method exact.
    int requests(const QString &method, const QString &path)
    {
        int n = 0;
        for (const QJsonObject &request : fake.requests()) {
            if (request.value(QLatin1String("method")).toString() == method &&
                request.value(QLatin1String("path")).toString().startsWith(path))
                ++n;
        }
        return n;
    }

    std::optional<FocusMode> mode(const QString &name)
    {
        for (const FocusMode &each : app().modes().modes()) {
            if (each.name == name)
                return each;
        }
        return std::nullopt;
    }

    // Members are destroyed in reverse: the screen, then the hub, then the planner process, so the
    // server outlives whatever may still talk to it.
    test::FakePlannerProcess fake{test::FakePlannerProcess::twoAccounts()};
    test::Hub hub;
    std::unique_ptr<VerdaleScreenView> view;
};

// The id as it appears in the names of the menu actions, without the braces toString() adds by
// default.
QString modeKey(const FocusMode &mode)
{
    return mode.id.toString(QUuid::WithoutBraces);
}

} // namespace

// The button's rule holds for Return too: an empty field or a sign-in under way asks nothing of
// the planner. A failure keeps both fields and says why; a success empties the password only,
// and the lists come even when the last refresh was moments ago.
TEST_F(VerdaleScreenNetTest, PasswordSignInFollowsTheButtonsRule)
{
    show();
    EXPECT_FALSE(signedInPage());
    EXPECT_FALSE(visible("passwordForm"));
    EXPECT_FALSE(visible("signInError"));
    EXPECT_TRUE(visible("keyringNote"));
    find<QToolButton>("passwordDisclosure")->click();
    EXPECT_TRUE(visible("passwordForm"));

    auto *email = find<QLineEdit>("emailField");
    auto *password = find<QLineEdit>("passwordField");
    auto *button = find<QPushButton>("signInButton");
    EXPECT_FALSE(button->isEnabled());
    test::typeInto(email, QString::fromLatin1(test::FakePlannerProcess::email));
    EXPECT_FALSE(button->isEnabled()) << "no password yet";
    test::pressReturn(password);
    test::typeInto(password, QStringLiteral("wrong"));
    EXPECT_TRUE(button->isEnabled());
    test::pressReturn(email);
    // The zero stands for both Returns so far: one in the password field while it was empty, one
    // in the email field with both filled in.
    EXPECT_EQ(requests(QStringLiteral("POST"), signInPath), 0)
        << "Return asks nothing while the button may not";

    test::pressReturn(password);
    // The button changes before the event loop turns, which closes the gap in which a second
    // Return could send again.
    EXPECT_EQ(button->text(), QStringLiteral("Signing in…"));
    EXPECT_FALSE(button->isEnabled());
    test::pressReturn(password);
    ASSERT_TRUE(test::waitUntil([&] { return visible("signInError"); }));
    EXPECT_EQ(text("signInError"), QStringLiteral("That email and password don't match a Verdale account."));
    // Counted after the answer to the first attempt has come, when the second Return has had its
    // chance to send.
    EXPECT_EQ(requests(QStringLiteral("POST"), signInPath), 1) << "one sign-in at a time";
    EXPECT_EQ(email->text(), QString::fromLatin1(test::FakePlannerProcess::email));
    EXPECT_EQ(password->text(), QStringLiteral("wrong"));
    EXPECT_EQ(button->text(), QStringLiteral("Sign in"));

    password->clear();
    test::typeInto(password, QString::fromLatin1(test::FakePlannerProcess::password));
    button->click();
    ASSERT_TRUE(test::waitUntil([&] { return signedInPage(); }));
    EXPECT_FALSE(visible("signInError")) << "the next attempt cleared the message";
    ASSERT_TRUE(waitForRow(QStringLiteral("t1")));
    EXPECT_EQ(text("accountLabel"), QString::fromLatin1(test::FakePlannerProcess::email));
    EXPECT_EQ(password->text(), QString());
    EXPECT_EQ(email->text(), QString::fromLatin1(test::FakePlannerProcess::email));

    // Out and in again within the refresh's 20 seconds: the lists are there all the same.
    find<QPushButton>("signOutButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !signedInPage(); }));
    EXPECT_FALSE(listed(QStringLiteral("t1")));
    // Five seconds on the moved clock are well inside the 20, so the rows can come back only if
    // the sign-in's refresh is let through.
    hub.fakes.clock.advance(5);
    test::typeInto(password, QString::fromLatin1(test::FakePlannerProcess::password));
    // From the keys, which then go on to the tasks, not to Sign out.
    QApplication::setActiveWindow(view.get());
    // focusWidget() needs an active window, and the tab reason marks the focus as coming from the
    // keys.
    password->setFocus(Qt::TabFocusReason);
    test::pressReturn(password);
    ASSERT_TRUE(test::waitUntil([&] { return signedInPage(); }));
    EXPECT_TRUE(waitForRow(QStringLiteral("t1")));
    const QWidget *focus = QApplication::focusWidget();
    EXPECT_EQ(focus ? focus->objectName() : QString(), QStringLiteral("verdaleList"));
}

// A small client plays the browser: it posts the sign-in page's callback to the app's loopback
// server. Cancelling the wait says so in orange.
TEST_F(VerdaleScreenNetTest, BrowserSignInThroughTheCallback)
{
    show();
    find<QPushButton>("googleSignInButton")->click();
    // The opener only records the address, so no browser starts and the test can read what would
    // have been opened.
    ASSERT_TRUE(test::waitUntil([&] { return hub.fakes.urlOpener.opened.size() == 1; }));
    EXPECT_TRUE(visible("browserWaiting"));
    EXPECT_FALSE(visible("signInChoices"));
    EXPECT_TRUE(visible("keyringNote"));

    // The opened address carries what the callback needs: the state, which goes back unchanged in
    // the body, and the port the app listens on.
    const QUrlQuery query(hub.fakes.urlOpener.opened[0]);
    // Signs in at the fake outside the app to get a real refresh token; its localId is sent as
    // uid.
    const QJsonObject account = fake.signInDirectly();
    const QJsonObject body{{QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"))},
                           {QStringLiteral("refreshToken"), account.value(QLatin1String("refreshToken"))},
                           {QStringLiteral("email"), account.value(QLatin1String("email"))},
                           {QStringLiteral("uid"), account.value(QLatin1String("localId"))}};
    QNetworkAccessManager browser;
    QNetworkRequest callback(QUrl(
        QStringLiteral("http://127.0.0.1:%1/callback").arg(query.queryItemValue(QStringLiteral("port")))));
    callback.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The page's origin as set in SetUp, so the request looks like one from the sign-in page.
    callback.setRawHeader("Origin", fake.origin().toUtf8());
    QNetworkReply *reply = browser.post(callback, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The app's server and this client both need the event loop, so the reply is polled for and
    // not waited on with a blocking call.
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
    ASSERT_TRUE(test::waitUntil([&] { return signedInPage(); }));
    EXPECT_TRUE(waitForRow(QStringLiteral("h1")));

    find<QPushButton>("signOutButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !signedInPage(); }));
    find<QPushButton>("googleSignInButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return visible("browserWaiting"); }));
    find<QPushButton>("cancelBrowserButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return visible("signInError"); }));
    EXPECT_EQ(text("signInError"), QStringLiteral("Sign-in was cancelled."));
    EXPECT_TRUE(visible("signInChoices"));
    EXPECT_FALSE(app().verdaleAuth().isSignedIn());
}

// The lists as the planner has them; a pin chosen in a row's menu routes the row's start; a
// second row switches the link of the running session; at the end both stretches reach the
// planner once and are marked in the history file.
TEST_F(VerdaleScreenNetTest, StartsSwitchesAndSyncsFromTheRows)
{
    signIn();
    show();
    ASSERT_TRUE(waitForRow(QStringLiteral("t1")));
    EXPECT_EQ(rows().row(0).title, QStringLiteral("Today · Monday"));
    EXPECT_FALSE(listed(QStringLiteral("t2"))) << "done tasks stay away";
    EXPECT_FALSE(listed(QStringLiteral("t0"))) << "the earlier group starts closed";
    EXPECT_EQ(row(QStringLiteral("t3"))->categoryName, QStringLiteral("Thesis"));
    EXPECT_EQ(row(QStringLiteral("t3"))->symbol, QStringLiteral("exclamationmark.circle"));
    // The group opens without a request, so its row is there right after the click.
    click({}, Part::toggle);
    ASSERT_TRUE(listed(QStringLiteral("t0")));
    EXPECT_EQ(row(QStringLiteral("t0"))->subtitle, QStringLiteral("SAT"));
    EXPECT_TRUE(listed(QStringLiteral("h1")));

    // Pin a mode to the essay's category through the menu; the button follows the pin.
    const FocusMode routed = app().route(app().verdaleTasks()[1]).mode;
    // The search skips the mode the essay is routed to now, since pinning that one would leave
    // nothing to see on the button. verdaleTasks()[1] is t1, after Saturday's t0.
    std::optional<FocusMode> pinned;
    for (const FocusMode &each : app().modes().modes()) {
        if (each.kind == ModeKind::focus && each.id != routed.id && !pinned)
            pinned = each;
    }
    ASSERT_TRUE(pinned);
    click(QStringLiteral("t1"), Part::menu);
    ASSERT_TRUE(view->openMenu());
    EXPECT_TRUE(menuAction(QStringLiteral("start/") + modeKey(*pinned)));
    menuAction(QStringLiteral("pin/") + modeKey(*pinned))->trigger();
    // Triggering an action from code does not close the menu.
    view->openMenu()->close();
    // The space after the name ends it: "Start · Deep " does not match a mode called "Deeper", and
    // the minutes follow.
    ASSERT_TRUE(test::waitUntil([&] {
        return row(QStringLiteral("t1"))
            ->startTitle.startsWith(QStringLiteral("Start · ") + pinned->name + u' ');
    }));

    click(QStringLiteral("t1"), Part::primary);
    ASSERT_TRUE(app().sessions().currentSession());
    const Session started = *app().sessions().currentSession();
    EXPECT_EQ(started.modeID, pinned->id);
    // Sessions count in seconds and routes in minutes, so a route of 50 minutes plans 3000.
    EXPECT_EQ(started.plannedDuration, app().route(app().verdaleTasks()[1]).minutes * 60.0);
    EXPECT_EQ(started.currentLink()->taskID, QStringLiteral("t1"));
    ASSERT_TRUE(
        test::waitUntil([&] { return row(QStringLiteral("t1"))->startTitle == QStringLiteral("Running"); }));
    EXPECT_EQ(row(QStringLiteral("t0"))->startTitle, QStringLiteral("Switch"));

    // The clock moves only while nothing is in flight: a jump would time out real requests.
    const auto settled = [&] {
        // Three conditions: the live record has been published at least once, no finished stretch
        // waits to be sent, and no refresh runs.
        return test::waitUntil([&] {
            return app().verdalePresence()->lastPublishedAt() && app().verdaleSync()->pendingCount() == 0 &&
                   !app().isLoadingVerdale();
        });
    };
    ASSERT_TRUE(settled());
    hub.fakes.clock.advance(300);
    click(QStringLiteral("t0"), Part::primary);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto link = app().sessions().currentSession()->currentLink();
        return link && link->taskID == QStringLiteral("t0");
    }));
    // Switching moves the link only, so the session keeps its id and ends up with two links, one
    // for each 300 s jump of the clock.
    EXPECT_EQ(app().sessions().currentSession()->id, started.id) << "the session and its clock stay";

    ASSERT_TRUE(settled());
    hub.fakes.clock.advance(300);
    app().sessions().end(false);
    ASSERT_TRUE(test::waitUntil([&] { return app().verdaleSync()->pendingCount() == 0; }));
    // The fake keeps a count of acceptances per key: two stretches make two keys, and a count of 2
    // would mean one was sent twice.
    const QJsonObject accepts = fake.state().value(QLatin1String("sessionAccepts")).toObject();
    EXPECT_EQ(accepts.size(), 2);
    for (auto it = accepts.begin(); it != accepts.end(); ++it)
        EXPECT_EQ(it.value().toInt(), 1) << qPrintable(it.key());
    // A second store reads the file itself, so the marks are proven to be on disk and not just in
    // the hub's memory.
    const Result<SessionArchive> stored = JSONSessionStore(hub.home.historyPath(), hub.fakes.clock).load();
    ASSERT_TRUE(stored.ok());
    const Session &last = stored.value().sessions.constLast();
    ASSERT_EQ(last.links.size(), 2);
    for (const SessionLink &link : last.links)
        EXPECT_TRUE(link.syncedAt) << qPrintable(link.title);
    test::await(app().verdaleSync()->syncPending());
    EXPECT_EQ(fake.state().value(QLatin1String("sessionAccepts")).toObject(), accepts)
        << "nothing sent twice";
}

// The keys stand on the tasks, the earlier group and the habits, never on a header, and the row
// they stand on is marked, so the row Return starts is in sight. Down, Down and Return started a
// task that showed no mark; the keys arrived on the "Today" header, and went on to the habits'.
TEST_F(VerdaleScreenNetTest, TheKeysStandOnTheRowsAndMarkTheOneTheyAreOn)
{
    signIn();
    show();
    ASSERT_TRUE(waitForRow(QStringLiteral("h1")));
    // Too short for its rows: the list scrolls to the row the keys stand on.
    view->resize(720, 200);
    test::settle();
    auto *list = find<QListView>("verdaleList");
    ASSERT_TRUE(list->isVisible());
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    // The rows drawn with the mark of the keys: a ring of the accent just inside the row's card.
    const auto marked = [&] {
        const QImage picture = list->viewport()->grab().toImage();
        QList<int> found;
        for (int index = 0; index < rows().rowCount(); ++index) {
            // The card is worked out from where the row lies now, so it follows the scrolling.
            const QRect card =
                VerdaleRowDelegate::geometry(rows().row(index), list->visualRect(rows().index(index))).card;
            if (test::markedRow(picture, card, list->palette().color(QPalette::Highlight)))
                found << index;
        }
        return found;
    };
    // Where the keys stand, marked.
    const auto standing = [&] {
        // An invalid index has row -1, which stands for no current row.
        const int current = list->currentIndex().row();
        if (current < 0)
            return QStringLiteral("nowhere");
        const VerdaleScreenModel::Row &on = rows().row(current);
        const QString name = on.kind == Kind::earlierToggle ? QStringLiteral("earlier")
                             : on.id.isEmpty()              ? on.title
                                                            : on.id;
        // Exactly one mark on the current row gives the plain name; no mark, a second one or one
        // elsewhere adds the suffix, so comparing the string checks place and mark together.
        return marked() == QList<int>{current} ? name : name + QStringLiteral(" (unmarked)");
    };
    // Settling lets the move, the scroll and the repaint finish before standing() takes its
    // picture.
    const auto press = [](Qt::Key key) {
        test::pressKey(key);
        test::settle();
    };

    EXPECT_EQ(marked(), QList<int>{}) << "none while the pointer was used last";
    ASSERT_TRUE(test::tabTo(list));
    EXPECT_EQ(standing(), QStringLiteral("t1")) << "the first task, not the header over it";
    QStringList down;
    // From t1 the four presses pass t3, the closed group and, over the habits' header, h1; the
    // last one finds no row below and stays.
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Down);
        down << standing();
    }
    EXPECT_EQ(down, (QStringList{QStringLiteral("t3"), QStringLiteral("earlier"), QStringLiteral("h1"),
                                 QStringLiteral("h1")}));
    press(Qt::Key_Up);
    EXPECT_EQ(standing(), QStringLiteral("earlier"));
    press(Qt::Key_Home);
    EXPECT_EQ(standing(), QStringLiteral("t1"));
    press(Qt::Key_End);
    EXPECT_EQ(standing(), QStringLiteral("h1"));
    // The page keys go a page at a time, to the rows the keys stand on, and on to the ends.
    const QStringList stops{QStringLiteral("t1"), QStringLiteral("t3"), QStringLiteral("earlier"),
                            QStringLiteral("h1")};
    // Three pages reach the end of these four stops. Each landing is checked with its mark, since
    // an unmarked name is not among the stops.
    for (const auto &[key, end] : {std::pair(Qt::Key_PageUp, QStringLiteral("t1")),
                                   std::pair(Qt::Key_PageDown, QStringLiteral("h1"))}) {
        for (int page = 0; page < 3; ++page) {
            press(key);
            EXPECT_TRUE(stops.contains(standing())) << standing().toStdString();
        }
        EXPECT_EQ(standing(), end);
    }

    press(Qt::Key_Home);
    press(Qt::Key_Return);
    ASSERT_TRUE(app().sessions().currentSession());
    EXPECT_EQ(app().sessions().currentSession()->currentLink()->taskID, QStringLiteral("t1"))
        << "the marked one";

    // The ring belongs to the keys, so it has to vanish once the pointer is used, without a click
    // in the list.
    test::usePointer();
    list->viewport()->update();
    test::settle();
    EXPECT_EQ(marked(), QList<int>{});
}

// Typing a row's first letter goes to the next row that starts with it, past the headers between
// (each starts with "T" here, as both rows do), and round to the first; the arrows pass over the
// headers too.
TEST_F(VerdaleScreenNetTest, TypingFindsTheRowsPastTheHeaders)
{
    QByteArray seed = R"({"planner": {"WEEK": {"masterTasks": [],
            "days": [{"id": "mon", "tasks": [{"id": "t1", "text": "Tidy the desk", "order": 1}]}]}},
        "habits": [{"id": "h1", "name": "Take a walk"}]})";
    seed.replace("WEEK", VerdaleWeek::weekID(startInstant, QTimeZone::utc()).toLatin1());
    // Seeded before the sign-in, so the first refresh already brings these rows. With no task
    // earlier in the week there is no toggle, and the list is header, task, header, habit.
    fake.seed(QJsonDocument::fromJson(seed).object());
    signIn();
    // From t1 the letter has to skip the habits' header and reach h1; from h1 no further row
    // starts with T, so the search wraps round past the "Today" header to t1.
    const struct {
        const char *from;
        bool byDown; // the row reached from the first with Down
        const char *reached;
    } cases[] = {{"t1", false, "h1"}, {"h1", true, "t1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        // A screen of its own: a search starts afresh.
        show();
        ASSERT_TRUE(waitForRow(QStringLiteral("h1")));
        QList<Kind> kinds;
        for (const VerdaleScreenModel::Row &each : rows().rows()) {
            kinds << each.kind;
            ASSERT_TRUE(each.title.startsWith(u'T')) << each.title.toStdString();
        }
        ASSERT_EQ(kinds, (QList<Kind>{Kind::header, Kind::task, Kind::header, Kind::habit}));
        // Looked up in each round, because show() has replaced the screen and its list.
        auto *list = find<QListView>("verdaleList");
        ASSERT_TRUE(test::tabTo(list));
        // The keys arrive on t1; one Down skips the header and stands on h1.
        if (c.byDown)
            test::pressKey(Qt::Key_Down);
        ASSERT_EQ(list->currentIndex().row(), rows().indexOf(QLatin1String(c.from)));
        // The search goes by the event's text, not by the key code, hence the "t".
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
        QApplication::sendEvent(list, &letter);
        EXPECT_EQ(list->currentIndex().row(), rows().indexOf(QLatin1String(c.reached)));
    }
}

// A habit's session ends with the habit ticked at the planner, and the row says so.
TEST_F(VerdaleScreenNetTest, AHabitIsTickedWhenItsSessionEnds)
{
    signIn();
    show();
    ASSERT_TRUE(waitForRow(QStringLiteral("h1")));
    EXPECT_EQ(row(QStringLiteral("h1"))->subtitle, std::nullopt);
    click(QStringLiteral("h1"), Part::primary);
    ASSERT_TRUE(app().sessions().currentSession());
    EXPECT_EQ(app().sessions().currentSession()->currentLink()->habitID, QStringLiteral("h1"));
    // The live record has to be out before the clock jumps ten minutes, or its request could time
    // out.
    ASSERT_TRUE(test::waitUntil([&] { return app().verdalePresence()->lastPublishedAt().has_value(); }));
    hub.fakes.clock.advance(600);
    app().sessions().end(false);
    // The row may be gone for a moment while a refresh replaces the list.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto habitRow = row(QStringLiteral("h1"));
        return habitRow && habitRow->subtitle == QStringLiteral("Done today");
    }));
    ASSERT_TRUE(row(QStringLiteral("h1")));
    EXPECT_EQ(row(QStringLiteral("h1"))->symbol, QStringLiteral("checkmark.circle.fill"));
    const QJsonObject habit = fake.state().value(QLatin1String("habits")).toArray().at(0).toObject();
    // One entry in the history: the habit was ticked once.
    EXPECT_EQ(habit.value(QLatin1String("history")).toObject().size(), 1);
}

// While the planner's web timer runs, a row's button asks first; only the first answer starts.
TEST_F(VerdaleScreenNetTest, TheWebTimerIsConfirmedBeforeAStart)
{
    signIn();
    fake.seed(QJsonObject{{QStringLiteral("live"),
                           QJsonArray{QJsonObject{{QStringLiteral("deviceId"), QStringLiteral("web-1")},
                                                  {QStringLiteral("source"), QStringLiteral("web")},
                                                  {QStringLiteral("state"), QStringLiteral("running")},
                                                  {QStringLiteral("taskTitle"), QStringLiteral("Essay")}}}}});
    // Awaited before the screen is built, so the app knows of the web timer by the time a row is
    // clicked.
    test::await(app().verdalePresence()->refreshOthers());
    show();
    ASSERT_TRUE(waitForRow(QStringLiteral("t1")));
    EXPECT_TRUE(visible("webTimerNotice"));
    EXPECT_EQ(text("webTimerNoticeText"), QStringLiteral("Verdale is timing Essay in your browser."));

    click(QStringLiteral("t1"), Part::primary);
    // The question appears within the click and does not block, which lets the test go on and
    // press its buttons.
    ASSERT_TRUE(view->confirmation());
    EXPECT_TRUE(view->confirmation()->isVisible());
    EXPECT_FALSE(app().sessions().currentSession());
    view->confirmation()->findChild<QPushButton *>(QStringLiteral("cancelStartButton"))->click();
    EXPECT_FALSE(view->confirmation());
    EXPECT_FALSE(app().sessions().currentSession()) << "Cancel starts nothing";

    click(QStringLiteral("t1"), Part::primary);
    ASSERT_TRUE(view->confirmation());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the question, so it does not depend on which window has the focus.
    QCoreApplication::sendEvent(view->confirmation(), &escape);
    EXPECT_FALSE(view->confirmation());
    EXPECT_FALSE(app().sessions().currentSession()) << "nor does Escape";

    click(QStringLiteral("t1"), Part::primary);
    auto *confirm = view->confirmation()->findChild<QPushButton *>(QStringLiteral("confirmStartButton"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Start Essay anyway"));
    test::savePicture(view->confirmation(), QStringLiteral("double-start-confirmation"));
    confirm->click();
    ASSERT_TRUE(app().sessions().currentSession());
    EXPECT_EQ(app().sessions().currentSession()->currentLink()->taskID, QStringLiteral("t1"));
    EXPECT_FALSE(view->confirmation());
}

// A name the user gave (a mode, a planner category, the task the web timer runs) is shown as
// typed in the rows' menus and on the web timer's question, and makes no shortcut there: "R&D"
// read as "RD", and D in the menu (Alt+D on the question) chose the mode or started the task.
TEST_F(VerdaleScreenNetTest, NamesInTheMenusAndTheQuestionAreShownAsTypedAndMakeNoShortcut)
{
    const QString name = QStringLiteral("R&D");
    const FocusMode named = test::mode(name, ModeKind::focus, 25);
    QList<FocusMode> modes = app().modes().modes();
    modes.prepend(named);
    app().modes().setModes(modes);
    signIn();
    // Today's task and its category, and the web timer running, all named so.
    QByteArray seed = R"({"planner": {"WEEK": {
        "masterTasks": [{"id": "m3", "categoryId": "c1"}],
        "days": [{"id": "mon", "tasks": [{"id": "t3", "text": "NAME", "order": 1, "masterId": "m3"}]}]}},
        "categories": [{"id": "c1", "label": "NAME", "color": "#123456"}],
        "live": [{"deviceId": "web-1", "source": "web", "state": "running", "taskTitle": "NAME"}]})";
    seed.replace("WEEK", VerdaleWeek::weekID(startInstant, QTimeZone::utc()).toLatin1());
    seed.replace("NAME", name.toUtf8());
    fake.seed(QJsonDocument::fromJson(seed).object());
    test::await(app().verdalePresence()->refreshOthers());
    show();
    ASSERT_TRUE(waitForRow(QStringLiteral("t3")));
    ASSERT_TRUE(test::waitUntil([&] { return row(QStringLiteral("t3"))->categoryName == name; }));
    view->activateWindow();
    QApplication::setActiveWindow(view.get());

    click(QStringLiteral("t3"), Part::menu);
    QMenu *menu = view->openMenu();
    ASSERT_TRUE(menu);
    auto *pins = menu->findChild<QMenu *>(QStringLiteral("pinMenu"));
    ASSERT_TRUE(pins);
    const QList<VerdaleTask> tasks = app().verdaleTasks();
    // The search runs over a local copy of the tasks, which keeps the iterator valid while the
    // labels are worked out.
    const auto task = std::find_if(tasks.cbegin(), tasks.cend(),
                                   [](const VerdaleTask &each) { return each.id == QLatin1String("t3"); });
    ASSERT_NE(task, tasks.cend());
    // In Qt a single & turns the next letter into a shortcut and && draws one &. The raw text for
    // "R&D" therefore has to differ from what is drawn, and the expected strings are the drawn
    // ones.
    const struct {
        QAction *action;
        QString shown;
    } carriers[] = {
        {menuAction(QStringLiteral("start/") + modeKey(named)),
         VerdaleScreenTexts::modeItemLabel(name, app().route(*task, named).minutes)},
        {pins->menuAction(), QStringLiteral("Always use for R&D")},
        {menuAction(QStringLiteral("pin/") + modeKey(named)), name},
    };
    // A signal spy can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QSignalSpy>> triggered;
    for (const auto &[action, shown] : carriers) {
        ASSERT_TRUE(action);
        EXPECT_EQ(test::drawnText(action->text()), shown);
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
        triggered.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
    }
    // D is the letter a bare & in "R&D" would have made the shortcut.
    QTest::keyClick(menu, Qt::Key_D);
    for (const auto &spy : triggered)
        EXPECT_EQ(spy->count(), 0);
    // A shortcut on a submenu opens it and triggers nothing, which the spies would miss.
    EXPECT_FALSE(pins->isVisible()) << "D opened nothing";
    menu->close();

    click(QStringLiteral("t3"), Part::primary);
    ASSERT_TRUE(view->confirmation());
    auto *confirm = view->confirmation()->findChild<QPushButton *>(QStringLiteral("confirmStartButton"));
    EXPECT_EQ(test::drawnText(confirm->text()), QStringLiteral("Start R&D anyway"));
    EXPECT_TRUE(QKeySequence::mnemonic(confirm->text()).isEmpty());
    // A button reached by its shortcut is pressed at once and clicked a moment later, so pressed
    // shows it without a wait.
    QSignalSpy pressed(confirm, &QAbstractButton::pressed);
    QTest::keyClick(view->confirmation(), Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_FALSE(app().sessions().currentSession()) << "Alt+D started nothing";
}

// Sign-out waits for this device's live record to be deleted with the account's token; only
// then is the account gone and the sign-in shown.
TEST_F(VerdaleScreenNetTest, SignOutDeletesTheLiveRecordBeforeTheTokensGo)
{
    signIn();
    show();
    ASSERT_TRUE(waitForRow(QStringLiteral("t1")));
    click(QStringLiteral("t1"), Part::primary);
    ASSERT_TRUE(test::waitUntil([&] { return app().verdalePresence()->lastPublishedAt().has_value(); }));
    // There has to be a record before the sign-out, or its absence at the end would prove nothing.
    ASSERT_EQ(fake.state().value(QLatin1String("live")).toArray().size(), 1);
    // Holds the answer to the next request on a single live record back by 800 ms, which gives the
    // test time to look at the state in between.
    fake.fail(livePath + QStringLiteral("/*"), QStringLiteral("slow"), 1,
              QJsonObject{{QStringLiteral("delayMs"), 800}});
    fake.clearRequests();

    find<QPushButton>("signOutButton")->click();
    // Twenty rounds of up to 10 ms come to about 200 ms, well short of the delay of 800.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(app().verdaleAuth().isSignedIn()) << "still waiting for the delete";
    EXPECT_TRUE(signedInPage());
    ASSERT_TRUE(test::waitUntil([&] { return !signedInPage(); }));
    EXPECT_FALSE(app().verdaleAuth().isSignedIn());
    EXPECT_TRUE(fake.state().value(QLatin1String("live")).toArray().isEmpty());
    EXPECT_EQ(requests(QStringLiteral("DELETE"), livePath), 1);
}

// A sign-in still running when the screen goes finishes without it.
TEST_F(VerdaleScreenNetTest, ASignInOutlivesItsScreen)
{
    show();
    find<QToolButton>("passwordDisclosure")->click();
    test::typeInto(find<QLineEdit>("emailField"), QString::fromLatin1(test::FakePlannerProcess::email));
    test::typeInto(find<QLineEdit>("passwordField"), QStringLiteral("wrong"));
    test::pressReturn(find<QLineEdit>("passwordField"));
    // The screen goes with the request still under way; first with a password that fails, further
    // down with one that succeeds.
    view.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !app().verdaleAuth().isSigningIn(); }));

    show();
    find<QToolButton>("passwordDisclosure")->click();
    EXPECT_EQ(find<QLineEdit>("emailField")->text(), QString()) << "a new screen starts afresh";
    test::typeInto(find<QLineEdit>("emailField"), QString::fromLatin1(test::FakePlannerProcess::email));
    test::typeInto(find<QLineEdit>("passwordField"), QString::fromLatin1(test::FakePlannerProcess::password));
    test::pressReturn(find<QLineEdit>("passwordField"));
    view.reset();
    ASSERT_TRUE(test::waitUntil([&] { return app().verdaleAuth().isSignedIn(); }));
    // The tasks arrive though no screen asks for them: the refresh after a sign-in belongs to the
    // hub.
    EXPECT_TRUE(test::waitUntil([&] { return !app().verdaleTasks().isEmpty() && !app().isLoadingVerdale(); }))
        << "the hub's refresh goes on";

    app().verdaleAuth().signOut();
    show();
    find<QPushButton>("googleSignInButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return app().verdaleAuth().isWaitingForBrowser(); }));
    view.reset();
    // With the screen gone there is no cancel button left, so the wait is ended at the auth
    // object.
    app().verdaleAuth().cancelBrowserSignIn();
    EXPECT_TRUE(test::waitUntil([&] { return !app().verdaleAuth().isWaitingForBrowser(); }));
    QCoreApplication::processEvents(); // the cancelled sign-in ends from the event loop
}

// A failed refresh puts the reason where the lists were; the header stays. A link made for the
// other account shows its notice until dismissed.
TEST_F(VerdaleScreenNetTest, LoadErrorsAndTheAccountNotice)
{
    signIn();
    show();
    ASSERT_TRUE(waitForRow(QStringLiteral("t1")));
    EXPECT_FALSE(visible("accountNotice"));
    EXPECT_FALSE(visible("webTimerNotice"));

    fake.fail(QStringLiteral("/api/habits"), QStringLiteral("503"));
    // The sign-in's refresh was moments ago on a clock that has not moved, so neither the click
    // nor the call below fetches, and the prepared failure stays unused.
    find<QToolButton>("refreshButton")->click();
    test::await(app().refreshVerdale(false));
    EXPECT_FALSE(visible("loadErrorView")) << "within 20 s the button refreshes nothing";
    // Moving the clock by just the throttle is enough for the button to refresh again.
    hub.fakes.clock.advance(AppModel::verdaleRefreshThrottle);
    find<QToolButton>("refreshButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return visible("loadErrorView"); }));
    EXPECT_EQ(text("loadErrorText"), QStringLiteral("Verdale replied with 503."));
    EXPECT_TRUE(find<QToolButton>("refreshButton")->isEnabled());
    EXPECT_TRUE(visible("signOutButton"));
    // The prepared failure was used up by the last refresh, so the next one brings the lists back.
    hub.fakes.clock.advance(AppModel::verdaleRefreshThrottle);
    find<QToolButton>("refreshButton")->click();
    ASSERT_TRUE(test::waitUntil([&] { return visible("verdaleList"); }));

    VerdaleDeepLink::Focus foreign;
    foreign.taskID = QStringLiteral("t1");
    // The signed-in account has another uid, so the link gets a notice and starts nothing.
    foreign.uid = QStringLiteral("uid-2");
    app().handle(VerdaleDeepLink::focus(foreign));
    ASSERT_TRUE(test::waitUntil([&] { return visible("accountNotice"); }));
    EXPECT_EQ(text("accountNoticeText"),
              QStringLiteral("That link came from a different Verdale account. This computer is signed in as "
                             "ada@example.com."));
    EXPECT_FALSE(app().sessions().currentSession());
    find<QPushButton>("dismissNoticeButton")->click();
    EXPECT_FALSE(visible("accountNotice"));
}

// The planner screen in the main window: its sidebar entry, "Modes for Verdale…" leaving the
// window on Settings, and the question a focus link without an account asks over the window
// while a session runs.
TEST_F(VerdaleScreenNetTest, InTheMainWindowWithTheLinkQuestion)
{
    signIn();
    MainWindowController controller(app());
    // The key is set before show(), and the window then opens on the planner screen.
    hub.fakes.defaults->set(QString::fromLatin1(MainWindowScreen::key), QStringLiteral("verdale"));
    controller.show();
    MainWindow *window = controller.window();
    ASSERT_EQ(window->screen(), MainWindowScreen::Screen::verdale);
    auto *screen = qobject_cast<VerdaleScreenView *>(window->screenWidget());
    ASSERT_TRUE(screen);
    // The fixture's find() and rows() look into view, which this test leaves null, so the list is
    // sought in the window's own screen.
    const auto rowsOf = [&] {
        return static_cast<const VerdaleRowsModel *>(screen->findChild<QListView *>()->model());
    };
    ASSERT_TRUE(test::waitUntil([&] { return rowsOf()->indexOf(QStringLiteral("t1")) >= 0; }));

    test::clickAt(screen->findChild<QListView *>()->viewport(),
                  screen->rowPartRect(QStringLiteral("t1"), Part::menu).center());
    ASSERT_TRUE(screen->openMenu());
    screen->openMenu()->findChild<QAction *>(QStringLiteral("modesForVerdale"))->trigger();
    test::settle();
    EXPECT_EQ(window->screen(), MainWindowScreen::Screen::settings);
    EXPECT_TRUE(window->isVisible());

    // This session runs without a link, so that opening the question's link has something to
    // change.
    app().startSession(*mode(QStringLiteral("Work")), 1500);
    const QUuid running = app().sessions().currentSession()->id;
    // Without a uid the app cannot tell whose link it is and has to ask. The 240 minutes are there
    // to show that the question leaves them out when it only moves the link.
    VerdaleDeepLink::Focus anonymous;
    anonymous.taskID = QStringLiteral("t1");
    anonymous.minutes = 240;
    app().handle(VerdaleDeepLink::focus(anonymous));
    QMessageBox *question = controller.linkQuestion()->box();
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->parentWidget(), window);
    test::savePicture(question, QStringLiteral("focus-link-question"));
    // A focus session only takes the link: the question says that, and no length.
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("A link asks to focus on “Essay”. Opening it moves the session running now onto "
                             "this task; open it only if you followed it yourself."));
    question->findChild<QPushButton *>(QStringLiteral("keepSessionButton"))->click();
    EXPECT_FALSE(controller.linkQuestion()->box());
    EXPECT_EQ(app().focusLinks().awaitingConfirmation(), std::nullopt);
    EXPECT_EQ(app().sessions().currentSession()->id, running) << "nothing replaced unasked";

    // The same link asks again, so an earlier refusal is not remembered.
    app().handle(VerdaleDeepLink::focus(anonymous));
    ASSERT_TRUE(controller.linkQuestion()->box());
    controller.linkQuestion()->box()->findChild<QPushButton *>(QStringLiteral("openLinkButton"))->click();
    EXPECT_FALSE(controller.linkQuestion()->box());
    ASSERT_TRUE(test::waitUntil([&] {
        const auto link = app().sessions().currentSession()->currentLink();
        return link && link->taskID == QStringLiteral("t1");
    }));
}

// Feeds the message function directly, with no hub or window.
TEST(FocusLinkQuestion, SaysWhatTheLinkAsksForAndWhatOpeningItDoes)
{
    using Kind = VerdaleRouter::Action::Kind;
    struct Case {
        std::optional<QString> linkTitle;
        std::optional<QString> taskTitle;
        std::optional<int> minutes;
        Kind action;
        QString text;
    };
    // Ends three of the four texts; a link to the task already running changes nothing and goes
    // without the warning.
    const QString followed = QStringLiteral("; open it only if you followed it yourself.");
    // A title from the link wins over the planner's, a blank one gives way to it, and with neither
    // the text says "a planner task". Lengths appear only for the two actions that start a
    // session, with 1 giving "1 minute"; the other two are given 45 and leave it out.
    const QList<Case> cases{
        {QStringLiteral("Essay"), QStringLiteral("Other"), 45, Kind::endBreakAndStart,
         QStringLiteral(
             "A link asks to focus on “Essay” for 45 minutes. Opening it ends the break running now") +
             followed},
        {QStringLiteral("  "), QStringLiteral("Slides"), 1, Kind::start,
         QStringLiteral("A link asks to focus on “Slides” for 1 minute. Opening it starts a session on it") +
             followed},
        // A moved link keeps the running session's clock, so no length is named.
        {std::nullopt, std::nullopt, 45, Kind::switchLink,
         QStringLiteral(
             "A link asks to focus on a planner task. Opening it moves the session running now onto "
             "this task") +
             followed},
        {QStringLiteral("Essay"), std::nullopt, 45, Kind::alreadyRunning,
         QStringLiteral(
             "A link asks to focus on “Essay”. It is already running, so opening it changes nothing.")},
    };
    for (const Case &c : cases) {
        VerdaleDeepLink::Focus focus;
        focus.taskID = QStringLiteral("t1");
        focus.title = c.linkTitle;
        focus.minutes = c.minutes;
        EXPECT_EQ(FocusLinkQuestion::message(focus, c.taskTitle, c.action), c.text);
    }
}

} // namespace stillwick
