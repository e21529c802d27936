// Checks of the planner: week names, the browser sign-in hand-off, links and categories.
#include "Checks.h"
#include "SelfCheckRun.h"
#include "planner/KeychainStore.h"
#include "planner/LoopbackAuthServer.h"
#include "planner/VerdaleAuth.h"
#include "planner/VerdaleCategory.h"
#include "planner/VerdaleConfig.h"
#include "planner/VerdaleDeepLink.h"
#include "planner/VerdaleWeek.h"
#include "platform/Defaults.h"
#include "platform/fake/MemorySecretStore.h"
#include "platform/fake/RecordingUrlOpener.h"
#include "platform/linux/SystemClock.h"

#include <QNetworkAccessManager>
#include <QTimeZone>
#include <QUrlQuery>

namespace stillwick {
namespace {

// The text carries no offset, so Qt reads it as local time. Callers therefore have to pair the
// result with the system's zone. Text that doesn't fit the format gives an invalid date-time.
QDateTime localWallClock(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")); // local time
}

// Gives nothing both for text that isn't a valid URL and for a URL the parser refuses, so a check
// can't tell the two apart. Strict mode keeps QUrl from repairing malformed text before the parser
// sees it.
std::optional<VerdaleDeepLink> linkOf(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return VerdaleDeepLink::parse(url);
}

// Writes out the raw text of an HTTP request, as a browser would send it. Without an origin the
// Origin header is missing altogether, which is a different case from an empty one. The blank line
// before the body ends the headers.
QString handoffRequest(const QString &method, const QString &path, const std::optional<QString> &origin,
                       const QString &body)
{
    QString text = method + QLatin1Char(' ') + path + QStringLiteral(" HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    if (origin)
        text += QStringLiteral("Origin: ") + *origin + QStringLiteral("\r\n");
    return text + QStringLiteral("Content-Type: application/json\r\n\r\n") + body;
}

} // namespace

// Weeks run from Saturday to Friday, so the rows sit close to midnight between those two days.
// From Saturday 3 January 2026, which opens W01, to Saturday 22 August are 231 days or 33 full
// weeks, so that day opens W34, while 23:00 on the evening before still belongs to W33.
void checks::verdaleWeekIDs(SelfCheckRun &run)
{
    // Has to be the zone localWallClock() reads its text in. With any other, rows such as 00:10
    // and 23:59 could slip over midnight into the neighbouring week.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("2026-01-02T12:00:00"), QStringLiteral("2025-W01")},
        {QStringLiteral("2026-01-03T00:30:00"), QStringLiteral("2026-W01")},
        {QStringLiteral("2026-01-09T23:59:00"), QStringLiteral("2026-W01")},
        {QStringLiteral("2026-08-21T23:00:00"), QStringLiteral("2026-W33")},
        {QStringLiteral("2026-08-22T00:10:00"), QStringLiteral("2026-W34")},
        {QStringLiteral("2026-12-31T22:00:00"), QStringLiteral("2026-W52")},
        {QStringLiteral("2027-01-01T09:00:00"), QStringLiteral("2026-W52")},
    };
    for (const auto &[input, expected] : rows) {
        const QDateTime instant = localWallClock(input);
        // A row that can't be read counts as one failed check, and the remaining rows are still
        // tried.
        if (!instant.isValid()) {
            run.expect(false, QStringLiteral("could not parse ") + input);
            continue;
        }
        const QString actual = VerdaleWeek::weekID(instant, zone);
        run.expect(actual == expected, QStringLiteral("weekId ") + input + QStringLiteral(" -> ") + expected +
                                           QStringLiteral(" (got ") + actual + QStringLiteral(")"));
    }

    const QDateTime saturday = localWallClock(QStringLiteral("2026-08-22T10:00:00"));
    const QDateTime sunday = localWallClock(QStringLiteral("2026-08-23T10:00:00"));
    const QDateTime friday = localWallClock(QStringLiteral("2026-08-21T10:00:00"));
    const QStringList &ids = VerdaleWeek::dayIDs();
    run.expect(ids == QStringList{QStringLiteral("sat"), QStringLiteral("sun"), QStringLiteral("mon"),
                                  QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"),
                                  QStringLiteral("fri")},
               QStringLiteral("day ids run Saturday to Friday"));
    // An index outside the list makes value() return an empty string, which matches no day, so a
    // wrong index shows up as a failed check and not as a crash. Saturday has to give 0, Sunday 1
    // and Friday 6.
    run.expect(ids.value(VerdaleWeek::dayIndex(saturday, zone)) == QLatin1String("sat"),
               QStringLiteral("Saturday is sat"));
    run.expect(ids.value(VerdaleWeek::dayIndex(sunday, zone)) == QLatin1String("sun"),
               QStringLiteral("Sunday is sun"));
    run.expect(ids.value(VerdaleWeek::dayIndex(friday, zone)) == QLatin1String("fri"),
               QStringLiteral("Friday is fri"));
    run.expect(VerdaleWeek::dateString(saturday, zone) == QLatin1String("2026-08-22"),
               QStringLiteral("habit history keys are yyyy-MM-dd in the local zone"));
}

// Goes through the browser sign-in without a browser or an open port: requests are composed as
// text, handed to response(), and the reply and the callback it carries are examined. After one
// accepted request, the refusals change one thing at a time, such as origin, body, state or path,
// so that each failure points to one rule. The state, the page address and the port rule are
// checked at the end.
void checks::verdaleGoogleHandoff(SelfCheckRun &run)
{
    const QString planner = VerdaleConfig::webOrigin();
    const QString state = QStringLiteral("qrs789");
    const QString email = QStringLiteral("someone@example.com");
    // The body repeats the value of state literally, as does the body without a token further
    // down, so these have to change together. Otherwise requests would be refused for their state
    // and no longer for the reason under test.
    const QString good = QStringLiteral(R"({"state":"qrs789","refreshToken":"vum","email":")") + email +
                         QStringLiteral(R"("})");
    SystemClock clock;
    // The sign-in as a fresh install has it: the page, its origin and the API where the app's
    // own code finds them. An identity key of its own makes the planner configured.
    const std::shared_ptr<Defaults> fresh = run.scratchDefaults();
    // Set before load() is called, because load() is given these same settings to work from.
    fresh->set(QString::fromLatin1(VerdaleConfig::apiKeyKey), QStringLiteral("self-check"));
    const std::optional<VerdaleConfig> config =
        VerdaleConfig::load(QString::fromLatin1(VerdaleConfig::resourcePath), *fresh);
    QNetworkAccessManager network;
    // Handed over, never read, written or deleted.
    MemorySecretStore secrets;
    RecordingUrlOpener opener;
    // Declared after everything it is handed, and so destroyed before any of it.
    const VerdaleAuth auth(config, network,
                           KeychainStore(secrets, QString::fromLatin1(KeychainStore::selfCheckService),
                                         QString::fromLatin1(KeychainStore::refreshTokenAccount)),
                           fresh, clock, opener);
    // Never started: only their replies are computed. The second expects no state, so only the
    // reading of the callback can refuse what it lacks.
    const LoopbackAuthServer server(auth.desktopAuthOrigin(), state, clock);
    const LoopbackAuthServer anyState(auth.desktopAuthOrigin(), std::nullopt, clock);
    auto reply = [&](const QString &method, const QString &path, const std::optional<QString> &origin,
                     const QString &body) {
        return server.response(handoffRequest(method, path, origin, body));
    };
    // True if neither server hands over a callback. Method, path and origin are those of the
    // accepted request, which leaves the body as the only ground for refusal.
    auto refused = [&](const QString &body) {
        const QString request =
            handoffRequest(QStringLiteral("POST"), QStringLiteral("/callback"), planner, body);
        return !server.response(request).callback && !anyState.response(request).callback;
    };

    const auto accepted = reply(QStringLiteral("POST"), QStringLiteral("/callback"), planner, good);
    run.expect(accepted.callback && accepted.callback->refreshToken == QLatin1String("vum"),
               QStringLiteral("a well-formed callback is accepted"));
    run.expect(accepted.callback && accepted.callback->email == email,
               QStringLiteral("and carries the account it signed in as"));
    run.expect(accepted.text.contains("200 OK"), QStringLiteral("and is answered 200"));
    // The planner's origin has to follow the header name directly, so a wildcard in its place
    // would fail this check.
    run.expect(accepted.text.contains(QByteArray("Access-Control-Allow-Origin: " + planner.toUtf8())),
               QStringLiteral("the CORS header names only Verdale"));

    // Path and body are the same as in the accepted request, valid state and token included, so
    // the origin alone has to bring about the refusal.
    const auto foreign = reply(QStringLiteral("POST"), QStringLiteral("/callback"),
                               QStringLiteral("https://evil.example"), good);
    run.expect(!foreign.callback, QStringLiteral("a foreign origin hands over nothing"));
    run.expect(foreign.text.contains("403"), QStringLiteral("and is refused outright"));
    run.expect(!reply(QStringLiteral("POST"), QStringLiteral("/callback"), std::nullopt, good).callback,
               QStringLiteral("a request with no origin is refused too"));
    run.expect(refused(QStringLiteral(R"({"state":"qrs789"})")),
               QStringLiteral("a callback with no token is rejected"));
    run.expect(refused(QStringLiteral(R"({"refreshToken":"vum"})")),
               QStringLiteral("a callback with no state is rejected"));
    run.expect(refused(QStringLiteral("not json at all")), QStringLiteral("junk is rejected"));
    run.expect(refused(QStringLiteral(R"({"state":"","refreshToken":"vum"})")),
               QStringLiteral("an empty state is rejected"));
    // The same request goes to both servers. The one that expects no state accepts it, which
    // proves the request well formed, so the other can only have refused it because "other" isn't
    // the state it expects.
    const QString otherState = handoffRequest(QStringLiteral("POST"), QStringLiteral("/callback"), planner,
                                              QStringLiteral(R"({"state":"other","refreshToken":"vum"})"));
    run.expect(anyState.response(otherState).callback && !server.response(otherState).callback,
               QStringLiteral("a state other than the sign-in's is rejected"));
    run.expect(!reply(QStringLiteral("POST"), QStringLiteral("/anything"), planner, good).callback,
               QStringLiteral("no other path accepts a token"));
    // Browsers send such an OPTIONS request ahead of a cross-origin POST with a JSON body, and
    // they hold the POST back unless it is answered suitably. It carries no token, so the reply
    // must not contain a callback.
    const auto preflight = reply(QStringLiteral("OPTIONS"), QStringLiteral("/callback"), planner, QString());
    run.expect(preflight.text.contains("204") && !preflight.callback,
               QStringLiteral("the preflight is answered without handing anything over"));

    // One hex digit stands for 4 bits, so 32 digits make 128 bits. Two values are drawn to show
    // that the state isn't a constant; at that length, two random ones won't coincide in practice.
    const QString a = VerdaleAuth::makeState();
    const QString b = VerdaleAuth::makeState();
    run.expect(a.size() == 32, QStringLiteral("state is 128 bits of hex"));
    run.expect(a != b, QStringLiteral("and a fresh one every time"));

    const QUrl page = VerdaleAuth::signInPage(auth.desktopAuthURL(), 51234, a);
    run.expect(page.scheme() == QLatin1String("https"),
               QStringLiteral("the sign-in page is loaded over HTTPS"));
    run.expect(page.path() == QLatin1String("/desktop-auth"), QStringLiteral("at the desktop-auth path"));
    // The query is taken apart again instead of comparing the whole address, so the order of the
    // parameters doesn't matter.
    const QUrlQuery pageQuery(page);
    run.expect(pageQuery.queryItemValue(QStringLiteral("port")) == QLatin1String("51234"),
               QStringLiteral("carrying the port to answer on"));
    run.expect(pageQuery.queryItemValue(QStringLiteral("state")) == a, QStringLiteral("and the nonce"));

    // The API the app talks to: the built-in one, on HTTPS.
    const QUrl api = config ? config->apiBaseURL() : QUrl();
    // Part of all three port checks below. Without a configuration the address is empty and its
    // scheme isn't "https", so all three fail. Otherwise the two that expect a refusal could pass
    // without any API address to compare with.
    const bool apiKnown = api.scheme() == QLatin1String("https");
    run.expect(apiKnown && VerdaleAuth::isAcceptableCallbackPort(51234, api),
               QStringLiteral("an ephemeral port is allowed"));
    run.expect(apiKnown && !VerdaleAuth::isAcceptableCallbackPort(80, api), QStringLiteral("port 80 is not"));
    // port(443) gives the port written in the address, or 443, the HTTPS default, if it names
    // none.
    run.expect(apiKnown && !VerdaleAuth::isAcceptableCallbackPort(quint16(api.port(443)), api),
               QStringLiteral("and neither is the Verdale API's own port"));
}

// Starts with one link that fills in every field read below, then tries links that each break a
// rule of the grammar. The expected result for those is no link at all, except for the overlong
// title, which costs only the title.
void checks::verdaleDeepLinkParsing(SelfCheckRun &run)
{
    const auto full = linkOf(QStringLiteral(
        "stillwick://"
        "focus?v=1&taskId=task-1&masterId=master-1&categoryId=study&weekId=2026-W34&dayId=sat&minutes=45"
        "&title=read%20chapter%203&uid=uid-1"));
    // Everything up to the account check reads through this link, so a failure is recorded once
    // and the function ends here. The checks of the other links further down are then not run
    // either.
    if (!full || !full->asFocus()) {
        run.expect(false, QStringLiteral("a full focus link parses"));
        return;
    }
    const VerdaleDeepLink::Focus f = *full->asFocus();
    run.expect(f.taskID == QLatin1String("task-1"), QStringLiteral("the task id is read"));
    run.expect(f.masterID == QStringLiteral("master-1") && f.categoryID == QStringLiteral("study"),
               QStringLiteral("the ids that decide the mode travel with it"));
    run.expect(f.weekID == QStringLiteral("2026-W34") && f.dayID == QStringLiteral("sat"),
               QStringLiteral("so do the week and day"));
    run.expect(f.minutes == 45, QStringLiteral("an explicit length is read"));
    // The link spells the spaces as %20, and the title has to come back with real spaces.
    run.expect(f.title == QStringLiteral("read chapter 3"),
               QStringLiteral("the title survives percent-encoding"));
    run.expect(f.uid == QStringLiteral("uid-1"), QStringLiteral("the account the link was made for is read"));
    run.expect(linkOf(QStringLiteral("stillwick://open?v=1")) == VerdaleDeepLink::open(),
               QStringLiteral("the bare open link parses"));
    run.expect(!linkOf(QStringLiteral("stillwick://focus?v=1")),
               QStringLiteral("a focus link with no task is refused"));
    run.expect(!linkOf(QStringLiteral("verdale://focus?taskId=t")),
               QStringLiteral("another app's scheme is ignored"));
    run.expect(!linkOf(QStringLiteral("stillwick://launch?taskId=t")),
               QStringLiteral("an unknown action is ignored rather than guessed at"));
    run.expect(!linkOf(QStringLiteral("stillwick://focus?v=99&taskId=t")),
               QStringLiteral("a newer grammar is refused instead of half-obeyed"));
    // The same 201 characters are tried in an optional and in a required field. As a title they
    // are dropped from the result; as a task id they take the whole link with them, since a focus
    // link without a task is refused.
    const QString longValue(201, QLatin1Char('x'));
    const auto longTitle = linkOf(QStringLiteral("stillwick://focus?v=1&taskId=t&title=") + longValue);
    run.expect(!(longTitle && longTitle->asFocus() && longTitle->asFocus()->title),
               QStringLiteral("an oversized field is dropped, not stored"));
    run.expect(!linkOf(QStringLiteral("stillwick://focus?v=1&taskId=") + longValue),
               QStringLiteral("an oversized task id makes the whole link invalid"));
}

// Resolves category ids against three account lists: an empty one, one with a category of its own,
// and one that reuses the built-in id "study" under another name. Together they fix the
// precedence: a built-in name first, then the account's own, and a name made from the id last.
void checks::verdaleCategories(SelfCheckRun &run)
{
    const QList<VerdaleCategory> none;
    const QList<VerdaleCategory> c1 = {
        {QStringLiteral("c1"), QStringLiteral("Thesis"), QStringLiteral("#123456")}};
    const QList<VerdaleCategory> c2 = {{QStringLiteral("study"), QStringLiteral("Nope"), std::nullopt}};
    // One entry for each case of the merged list below: a built-in id, an unknown one, no category
    // at all, and one the account list already has.
    const QList<std::optional<QString>> seen = {QStringLiteral("study"), QStringLiteral("surprise"),
                                                std::nullopt, QStringLiteral("c1")};

    // If nothing is resolved, value_or() supplies a default-made category whose name doesn't
    // match, so the check fails instead of reading an empty optional.
    run.expect(VerdaleCategory::resolve(QStringLiteral("study"), none).value_or(VerdaleCategory{}).name ==
                   QLatin1String("Study"),
               QStringLiteral("a known category id reads as its name"));
    const auto work = VerdaleCategory::resolve(QStringLiteral("work"), none);
    // A resolved category always has a colour: its own, else the fallback.
    run.expect(work && (VerdaleCategory::color(work->colorHex) ||
                        VerdaleCategory::color(QString::fromLatin1(VerdaleCategory::fallbackColorHex))),
               QStringLiteral("and carries the colour the website gives it"));
    run.expect(!VerdaleCategory::resolve(std::nullopt, none),
               QStringLiteral("no category is not a category"));
    run.expect(VerdaleCategory::color(QString::fromLatin1(VerdaleCategory::fallbackColorHex)).has_value(),
               QStringLiteral("which still has something to show"));
    run.expect(!VerdaleCategory::resolve(QStringLiteral("  "), none),
               QStringLiteral("and neither is whitespace"));
    // The id is split at the hyphen and each word gets a capital, so "my-cat" becomes "My Cat".
    run.expect(VerdaleCategory::resolve(QStringLiteral("my-cat"), none).value_or(VerdaleCategory{}).name ==
                   QLatin1String("My Cat"),
               QStringLiteral("an unknown id is humanised rather than shown raw"));
    run.expect(VerdaleCategory::humanize(QStringLiteral("deep_work_block")) ==
                   QLatin1String("Deep Work Block"),
               QStringLiteral("underscores are words too"));
    run.expect(VerdaleCategory::resolve(QStringLiteral("c1"), c1).value_or(VerdaleCategory{}).name ==
                   QLatin1String("Thesis"),
               QStringLiteral("an account's own category wins over the humanised guess"));
    run.expect(VerdaleCategory::resolve(QStringLiteral("study"), c2).value_or(VerdaleCategory{}).name ==
                   QLatin1String("Study"),
               QStringLiteral("but Verdale's own seven keep their names"));
    const QList<VerdaleCategory> list = VerdaleCategory::catalogue(c1, seen);
    QStringList ids;
    for (const VerdaleCategory &category : list)
        ids.append(category.id);
    // Built from defaults() instead of a written-out list, so a change to the built-in categories
    // doesn't need one here.
    QStringList expectedIDs;
    for (const VerdaleCategory &category : VerdaleCategory::defaults())
        expectedIDs.append(category.id);
    // The comparison covers the order too: the defaults, then the account's own "c1", then
    // "surprise", which was only seen. The seen "study" and "c1" are already in the list and
    // aren't added again, and the missing category adds nothing.
    expectedIDs << QStringLiteral("c1") << QStringLiteral("surprise");
    run.expect(
        ids == expectedIDs,
        QStringLiteral("the settings list is the defaults plus anything actually seen, without repeats"));
    run.expect(ids.contains(QStringLiteral("surprise")),
               QStringLiteral("including a category only a task knows about"));
    // Between them, the two accepted forms cover six digits with a leading # and three digits
    // without one.
    run.expect(VerdaleCategory::color(QStringLiteral("#3b82f6")).has_value(),
               QStringLiteral("a six-digit hex is a colour"));
    run.expect(VerdaleCategory::color(QStringLiteral("f0a")).has_value(),
               QStringLiteral("so is a short one"));
    run.expect(!VerdaleCategory::color(QStringLiteral("not a colour")), QStringLiteral("prose is not"));
    run.expect(!VerdaleCategory::color(std::nullopt), QStringLiteral("and neither is nothing"));
}

} // namespace stillwick
