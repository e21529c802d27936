// The fake planner holds every write to the service's contract: a body that breaks it is
// answered 400 with the reason, so a test of the app catches a missing or malformed field.
#include "FakePlannerProcess.h"

#include <gtest/gtest.h>

using namespace stillwick::test;

namespace {

// Every key here is required by the planner: EveryRequiredKeyIsRequired drops them one at a time
// and expects a refusal for each, so an optional key added here would break that test. The two
// times are 25 minutes apart, which matches the 1500 seconds in durationSec.
QJsonObject sessionRow()
{
    return {{QStringLiteral("id"), QStringLiteral("7D1E5C1A-0000-4000-8000-000000000001")},
            {QStringLiteral("weekId"), QStringLiteral("2026-W02")},
            {QStringLiteral("startedAt"), QStringLiteral("2026-01-10T09:00:00Z")},
            {QStringLiteral("endedAt"), QStringLiteral("2026-01-10T09:25:00Z")},
            {QStringLiteral("durationSec"), 1500},
            {QStringLiteral("mode"), QStringLiteral("focus")},
            {QStringLiteral("outcome"), QStringLiteral("completed")},
            {QStringLiteral("source"), QStringLiteral("desktop")}};
}

// Holds the required keys alone. Optional ones such as taskTitle, elapsedSec and plannedSec are
// added by the tests through with(), so that the loop over required keys never meets them.
QJsonObject liveRecord()
{
    return {{QStringLiteral("deviceId"), QStringLiteral("linux-7D1E5C1A-0000-4000")},
            {QStringLiteral("source"), QStringLiteral("desktop")},
            {QStringLiteral("state"), QStringLiteral("running")},
            {QStringLiteral("startedAt"), QStringLiteral("2026-01-10T09:00:00Z")}};
}

QJsonObject device()
{
    return {{QStringLiteral("deviceId"), QStringLiteral("linux-7D1E5C1A-0000-4000")},
            {QStringLiteral("platform"), QStringLiteral("linux")}};
}

// The loop over required keys walks the top level only, here dateStr and entryData. The keys
// inside entryData need rows of their own in MalformedValuesAreRefusedWithTheReason.
QJsonObject habitEntry()
{
    return {{QStringLiteral("dateStr"), QStringLiteral("2026-01-10")},
            {QStringLiteral("entryData"),
             QJsonObject{{QStringLiteral("status"), QStringLiteral("completed")},
                         {QStringLiteral("timestamp"), QStringLiteral("2026-01-10T09:00:00Z")},
                         {QStringLiteral("loggedAt"), QStringLiteral("2026-01-10T09:00:00Z")},
                         {QStringLiteral("note"), QStringLiteral("kept as it is")}}}};
}

// Works on its own copy of the body, so one base row can serve many cases. An undefined value
// takes the key out, while a null is inserted like any other value: with taskId set to null the
// planner must complain of the null, not of a missing key.
QJsonObject with(QJsonObject body, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        body.remove(key);
    else
        body.insert(key, value);
    return body;
}

// The type has to be named, because a default QJsonValue is null and with() would then write a
// null instead of removing the key.
const QJsonValue absent = QJsonValue(QJsonValue::Undefined);

// Keeps bare pointers, so the texts must outlive each copy put into the tables below; string
// literals do.
struct Write {
    const char *method;
    const char *path;
};
const Write sessions{"POST", "/api/planner/sessions"};
const Write live{"PUT", "/api/planner/focus/live"};
const Write devices{"POST", "/api/planner/focus/devices"};
// The h1 in this path is the habit that SetUp seeds, so the two must change together.
const Write entry{"PUT", "/api/habits/h1/entry"};

// GoogleTest builds a new fixture for each test, so each gets its own fake process and its own
// stored data. That is why the tests can expect exact counts and empty lists.
class FakePlannerContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a fake that did not start
        // is reported once here and not as a row of failed requests to port 0.
        ASSERT_TRUE(fake.isRunning());
        fake.seed(QJsonObject{{QStringLiteral("habits"),
                               QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("h1")},
                                                      {QStringLiteral("name"), QStringLiteral("Read")}}}}});
        // An answer without idToken gives an empty text here, which the next check turns into a
        // failure before a test sends a write with an empty bearer token.
        m_token = fake.signInDirectly().value(QLatin1String("idToken")).toString().toUtf8();
        ASSERT_FALSE(m_token.isEmpty());
    }

    // The status and the reason given for one write.
    QPair<int, QString> send(const Write &write, const QByteArray &body,
                             const QByteArray &contentType = "application/json")
    {
        // Content-Type is always passed on, so request() does not add its own default and a test
        // can send a wrong type on purpose.
        const auto reply =
            fake.request(write.method, QString::fromLatin1(write.path), body,
                         {{"Authorization", "Bearer " + m_token}, {"Content-Type", contentType}});
        // An answer that is not a JSON object, or has no error key, gives an empty reason.
        return {reply.first,
                QJsonDocument::fromJson(reply.second).object().value(QLatin1String("error")).toString()};
    }
    // The usual way in, for bodies that are objects. The overload above takes raw bytes, for a
    // body that is no object or a content type other than JSON.
    QPair<int, QString> send(const Write &write, const QJsonObject &body)
    {
        return send(write, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    FakePlannerProcess fake;

private:
    QByteArray m_token;
};

} // namespace

TEST_F(FakePlannerContract, BodiesWithTheirAlwaysWrittenKeysAreAccepted)
{
    EXPECT_EQ(send(sessions, sessionRow()).first, 200);
    EXPECT_EQ(send(live, liveRecord()).first, 200);
    EXPECT_EQ(send(live, with(liveRecord(), QStringLiteral("taskTitle"), QString())).first, 200)
        << "a present empty text is a value";
    EXPECT_EQ(send(devices, device()).first, 200);
    EXPECT_EQ(send(entry, habitEntry()).first, 200);
    const QJsonObject state = fake.state();
    EXPECT_EQ(state.value(QLatin1String("sessions")).toArray().size(), 1);
    // Two live records were accepted above, both from the same deviceId, and one is left: the
    // second write replaces the first.
    EXPECT_EQ(state.value(QLatin1String("live")).toArray().size(), 1);
    EXPECT_EQ(state.value(QLatin1String("devices")).toArray().size(), 1);
}

TEST_F(FakePlannerContract, EveryRequiredKeyIsRequired)
{
    // Each body is one that the test above shows to be accepted whole, so a refusal here comes
    // from the key taken out.
    const QList<QPair<Write, QJsonObject>> writes = {
        {sessions, sessionRow()}, {live, liveRecord()}, {devices, device()}, {entry, habitEntry()}};
    for (const auto &[write, body] : writes) {
        for (const QString &key : body.keys()) {
            // Names the path and the key in a failure, since all the writes share the one check
            // below.
            SCOPED_TRACE(qPrintable(QString::fromLatin1(write.path) + QLatin1Char(' ') + key));
            // Without weekId, for example, the session must be answered with 400 and the text
            // "weekId" is missing, the key in quotes. The extra parentheses around the pair keep
            // the preprocessor from splitting the macro's arguments at the comma inside the
            // braces.
            EXPECT_EQ(send(write, with(body, key, absent)),
                      (QPair<int, QString>{400, QLatin1Char('"') + key + QStringLiteral("\" is missing")}));
        }
    }
    // Refused sessions must leave no trace in the store.
    EXPECT_TRUE(fake.state().value(QLatin1String("sessions")).toArray().isEmpty());
}

// Each row spoils one field of an otherwise accepted body, so the expected reason can only come
// from that field. Several values sit just past a limit: localHour 24 against 0 to 23, localDow 7
// against 0 to 6, and an endedAt of 08:59:59 against a start of 09:00:00. The date 2026-02-30 has
// the right shape but is no real day.
TEST_F(FakePlannerContract, MalformedValuesAreRefusedWithTheReason)
{
    // Shared ending of the reasons for a badly written time. The form counts, not the moment:
    // 10:25 at +01:00 is the same instant as the accepted 09:25Z and is still refused, as is a
    // start with .250 seconds.
    const QString instant = QStringLiteral("must be an ISO 8601 instant in UTC with whole seconds and Z");
    // with() changes top-level keys only, so the rows for nested keys edit this copy and put it
    // back whole under entryData.
    const QJsonObject entryData = habitEntry().value(QLatin1String("entryData")).toObject();
    const struct {
        Write write;
        QJsonObject body;
        QString reason;
    } cases[] = {
        {sessions, with(sessionRow(), QStringLiteral("durationSec"), QStringLiteral("1500")),
         QStringLiteral("\"durationSec\" must be an integer")},
        {sessions, with(sessionRow(), QStringLiteral("durationSec"), 1500.5),
         QStringLiteral("\"durationSec\" must be an integer")},
        {sessions, with(sessionRow(), QStringLiteral("taskId"), QJsonValue::Null),
         QStringLiteral("\"taskId\" is null; leave an absent value out")},
        {sessions, with(sessionRow(), QStringLiteral("weekID"), QStringLiteral("2026-W02")),
         QStringLiteral("unknown key \"weekID\"")},
        {sessions,
         with(sessionRow(), QStringLiteral("startedAt"), QStringLiteral("2026-01-10T09:00:00.250Z")),
         QStringLiteral("\"startedAt\" ") + instant},
        {sessions, with(sessionRow(), QStringLiteral("endedAt"), QStringLiteral("2026-01-10T10:25:00+01:00")),
         QStringLiteral("\"endedAt\" ") + instant},
        {sessions, with(sessionRow(), QStringLiteral("endedAt"), QStringLiteral("2026-01-10T08:59:59Z")),
         QStringLiteral("\"endedAt\" is before \"startedAt\"")},
        {sessions, with(sessionRow(), QStringLiteral("weekId"), QStringLiteral("W02")),
         QStringLiteral("\"weekId\" must be a week id such as 2026-W02")},
        {sessions, with(sessionRow(), QStringLiteral("mode"), QStringLiteral("work")),
         QStringLiteral("\"mode\" must be one of focus, break")},
        {sessions, with(sessionRow(), QStringLiteral("outcome"), QStringLiteral("done")),
         QStringLiteral("\"outcome\" must be one of completed, abandoned")},
        {sessions, with(sessionRow(), QStringLiteral("dayId"), QStringLiteral("saturday")),
         QStringLiteral("\"dayId\" must be one of sat, sun, mon, tue, wed, thu, fri")},
        {sessions, with(sessionRow(), QStringLiteral("localHour"), 24),
         QStringLiteral("\"localHour\" must be from 0 to 23")},
        {sessions, with(sessionRow(), QStringLiteral("localDow"), 7),
         QStringLiteral("\"localDow\" must be from 0 to 6")},
        {sessions, with(sessionRow(), QStringLiteral("pauses"), -1),
         QStringLiteral("\"pauses\" must be from 0 to 9007199254740992")},
        {sessions, with(sessionRow(), QStringLiteral("id"), QString()),
         QStringLiteral("\"id\" must be a non-empty string")},
        {live, with(liveRecord(), QStringLiteral("state"), QStringLiteral("idle")),
         QStringLiteral("\"state\" must be one of running, paused, break")},
        {live, with(liveRecord(), QStringLiteral("elapsedSec"), -5),
         QStringLiteral("\"elapsedSec\" must be from 0 to 9007199254740992")},
        {live, with(liveRecord(), QStringLiteral("plannedSec"), QStringLiteral("1500")),
         QStringLiteral("\"plannedSec\" must be an integer")},
        {live, with(liveRecord(), QStringLiteral("source"), QStringLiteral("phone")),
         QStringLiteral("\"source\" must be one of desktop, web")},
        {devices, with(device(), QStringLiteral("deviceId"), QString()),
         QStringLiteral("\"deviceId\" must be a non-empty string")},
        {devices, with(device(), QStringLiteral("name"), 5), QStringLiteral("\"name\" must be a string")},
        {entry, with(habitEntry(), QStringLiteral("dateStr"), QStringLiteral("2026-1-10")),
         QStringLiteral("\"dateStr\" must be a date such as 2026-01-10")},
        {entry, with(habitEntry(), QStringLiteral("dateStr"), QStringLiteral("2026-02-30")),
         QStringLiteral("\"dateStr\" must be a date such as 2026-01-10")},
        {entry, with(habitEntry(), QStringLiteral("entryData"), QStringLiteral("completed")),
         QStringLiteral("\"entryData\" must be an object")},
        {entry,
         with(habitEntry(), QStringLiteral("entryData"),
              with(entryData, QStringLiteral("timestamp"), absent)),
         QStringLiteral("\"entryData\" lacks \"timestamp\"")},
        {entry,
         with(habitEntry(), QStringLiteral("entryData"),
              with(entryData, QStringLiteral("loggedAt"), QStringLiteral("yesterday"))),
         QStringLiteral("\"entryData\" \"loggedAt\" ") + instant},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.reason));
        // Status and reason are compared together, so a refusal for another cause fails as well.
        EXPECT_EQ(send(c.write, c.body), (QPair<int, QString>{400, c.reason}));
    }
    // The body is a good session, which leaves the content type as the only ground for refusal.
    EXPECT_EQ(send(sessions, QJsonDocument(sessionRow()).toJson(), "text/plain"),
              (QPair<int, QString>{400, QStringLiteral("Content-Type must be application/json")}));
    // Valid JSON, but an array: parsing alone is not enough to be accepted.
    EXPECT_EQ(send(live, QByteArray("[1, 2]")),
              (QPair<int, QString>{400, QStringLiteral("body is not an object")}));
    // Looked at after all the refusals, so one bad write stored along the way would show up here.
    const QJsonObject state = fake.state();
    EXPECT_TRUE(state.value(QLatin1String("sessions")).toArray().isEmpty());
    EXPECT_TRUE(state.value(QLatin1String("live")).toArray().isEmpty());
    EXPECT_TRUE(state.value(QLatin1String("devices")).toArray().isEmpty());
}
