/*
 * Checks what a mode accepts from JSON, how its fields are cleaned, when it watches apps and how
 * the three built-in modes are made from old preferences. Decoding is strict about types but fills
 * in absent fields, while sanitizing is a separate step that returns a corrected copy and leaves
 * the original as it was. Site entries go through the same normalizing that SiteMatcher offers, so
 * a cleaned entry has to match what the typed one did. Seeding takes lengths in seconds and app
 * lists by session type and turns them into modes with whole minutes.
 */
#include "sessions/FocusMode.h"

#include "QtPrinters.h"
#include "sessions/SiteMatcher.h"
#include "sessions/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(FocusMode, BuiltInIdsAreTheFixedTexts)
{
    // Stored settings refer to the built-in modes by these ids, so a changed text would cut them
    // off from their mode.
    EXPECT_EQ(uuidText(FocusMode::BuiltIn::study), QStringLiteral("F0C05000-0000-4000-A000-000000000001"));
    EXPECT_EQ(uuidText(FocusMode::BuiltIn::work), QStringLiteral("F0C05000-0000-4000-A000-000000000002"));
    EXPECT_EQ(uuidText(FocusMode::BuiltIn::rest), QStringLiteral("F0C05000-0000-4000-A000-000000000003"));
}

TEST(FocusMode, IdAndNameAloneDecodeWithDefaults)
{
    // Three allowances at once: the id may be in lower case, null counts as absent, and an unknown
    // key is ignored.
    const auto mode = FocusMode::fromJson(
        parse(R"({"id":"f0c05000-0000-4000-a000-000000000009","name":"Deep","tint":null,"extra":1})"));
    // The message is built only when the assertion fails, so error() is not asked of a successful
    // result.
    ASSERT_TRUE(mode.ok()) << mode.error().message.toStdString();
    FocusMode expected;
    expected.id = *uuidFromText(QStringLiteral("F0C05000-0000-4000-A000-000000000009"));
    expected.name = QStringLiteral("Deep");
    EXPECT_EQ(*mode, expected);
    EXPECT_EQ(mode->symbolName, QStringLiteral("target"));
    EXPECT_EQ(mode->defaultMinutes, 25);
    EXPECT_TRUE(mode->hidesBlockedApps);
    EXPECT_FALSE(mode->hidesAnythingOffList);

    // Writing gives all twelve keys, also those that were absent, and reads back equal.
    const QJsonObject written = mode->toJson();
    EXPECT_EQ(written.keys().size(), 12);
    // Read in lower case, written in upper case: writing has one fixed form.
    EXPECT_EQ(written.value(QStringLiteral("id")).toString(),
              QStringLiteral("F0C05000-0000-4000-A000-000000000009"));
    EXPECT_EQ(written.value(QStringLiteral("tint")).toString(), QStringLiteral("accent"));
    EXPECT_EQ(FocusMode::fromJson(written).toOptional(), mode.toOptional());
}

TEST(FocusMode, WrongTypesAndUnknownCasesDoNotDecode)
{
    // Each text breaks one thing, so a refusal can be traced to it. The braces in the fourth are a
    // form that QUuid itself reads, yet it is refused here. "break" is a session type in older
    // data but not a mode kind, and the 1 for isBuiltIn is not taken as true.
    const char *cases[] = {
        R"({"name":"No id"})",
        R"({"id":"F0C05000-0000-4000-A000-000000000001"})",
        R"({"id":"not-a-uuid","name":"X"})",
        R"({"id":"{F0C05000-0000-4000-A000-000000000001}","name":"X"})",
        R"({"id":"F0C05000-0000-4000-A000-000000000001","name":"X","kind":"break"})",
        R"({"id":"F0C05000-0000-4000-A000-000000000001","name":"X","rule":"blocklist"})",
        R"({"id":"F0C05000-0000-4000-A000-000000000001","name":"X","tint":"magenta"})",
        R"({"id":"F0C05000-0000-4000-A000-000000000001","name":"X","defaultMinutes":"25"})",
        R"({"id":"F0C05000-0000-4000-A000-000000000001","name":"X","defaultMinutes":2.5})",
        R"({"id":"F0C05000-0000-4000-A000-000000000001","name":"X","apps":["a",1]})",
        R"({"id":"F0C05000-0000-4000-A000-000000000001","name":"X","isBuiltIn":1})",
        R"({"id":"F0C05000-0000-4000-A000-000000000001","name":7})",
    };
    for (const char *json : cases) {
        const Result<FocusMode> mode = FocusMode::fromJson(parse(json));
        ASSERT_TRUE(mode.hasError()) << json;
        EXPECT_FALSE(mode.error().message.isEmpty()) << json;
    }
}

TEST(FocusMode, SanitizingTwiceChangesNothingMore)
{
    // An entry the user typed is brought to its host once; a host stays as it is, also one
    // that still starts with "www." (the second of two), and the entry reads back as the host.
    const struct {
        const char *entry;
        const char *once;
    } cases[] = {
        {"https://www.www.video.example/watch", "www.www.video.example"},
        {"www.www.video.example", "www.www.video.example"},
        {"www.www.Intranet", "www.www.intranet"},
        {"https://www.www.intranet/", "www.www.intranet"},
        {"www.video.example", "www.video.example"},
        {"WWW.Video.example", "video.example"},
        {"video.example.", "video.example"},
        {"video.example", "video.example"},
    };
    for (const auto &c : cases) {
        FocusMode mode;
        mode.blockedSites = {QString::fromUtf8(c.entry)};
        const FocusMode once = mode.sanitized();
        EXPECT_EQ(once.blockedSites, QStringList{QString::fromUtf8(c.once)}) << c.entry;
        // Modes can be sanitized more than once, so a second pass must not shorten a host further.
        EXPECT_EQ(once.sanitized(), once) << c.entry;
        // Compares what the stored and the typed entry normalize to, so cleaning does not change
        // which host is meant. value(0) gives an empty string if the entry was dropped, where an
        // index would be out of range.
        EXPECT_EQ(SiteMatcher::normalize(once.blockedSites.value(0)),
                  SiteMatcher::normalize(QString::fromUtf8(c.entry)))
            << c.entry;
    }
}

TEST(FocusMode, SanitizingCleansEveryField)
{
    FocusMode rest;
    rest.id = QUuid::createUuid();
    rest.name = QStringLiteral("  ");
    rest.kind = ModeKind::rest;
    rest.symbolName = QString();
    rest.defaultMinutes = 0;
    // Entries are trimmed, blank ones dropped and repeats removed, with the first occurrence
    // keeping its place. The no-break space counts as blank. Case matters when comparing, so
    // "COM.A" stays beside "com.a" and three of the six remain.
    rest.apps = {QStringLiteral("com.a"),    QStringLiteral("com.a"), QStringLiteral(" "),
                 QStringLiteral("\tcom.b "), QStringLiteral("COM.A"), QStringLiteral("\u00a0")};
    // The first two become the same host and are merged. The prose is no host, and localhost, a
    // single label, is dropped too, which leaves two of five.
    rest.blockedSites = {QStringLiteral("https://www.YouTube.com/watch?v=1"), QStringLiteral("youtube.com"),
                         QStringLiteral("prose with spaces"), QStringLiteral("localhost"),
                         QStringLiteral("news.site.org")};
    const FocusMode clean = rest.sanitized();
    // The replacement for a blank name depends on the kind: "Break" here, "Focus" for the focus
    // mode below.
    EXPECT_EQ(clean.name, QStringLiteral("Break"));
    EXPECT_EQ(clean.symbolName, QStringLiteral("target"));
    EXPECT_EQ(clean.defaultMinutes, 1);
    EXPECT_EQ(clean.apps,
              QStringList({QStringLiteral("com.a"), QStringLiteral("com.b"), QStringLiteral("COM.A")}));
    EXPECT_EQ(clean.blockedSites,
              QStringList({QStringLiteral("youtube.com"), QStringLiteral("news.site.org")}));
    EXPECT_EQ(clean.id, rest.id);

    FocusMode focus;
    focus.name = QStringLiteral("\n Reading \n");
    focus.symbolName = QStringLiteral("  ");
    // Trimming touches only the ends, so a line break inside an entry survives.
    focus.apps = {QStringLiteral("line\nbreak")};
    focus.rule = AppRule::blockList;
    for (const auto &[minutes, expected] :
         {std::pair<qint64, qint64>{500, 240}, {240, 240}, {-3, 1}, {25, 25}}) {
        focus.defaultMinutes = minutes;
        EXPECT_EQ(focus.sanitized().defaultMinutes, expected) << minutes;
    }
    EXPECT_EQ(focus.sanitized().name, QStringLiteral("Reading"));
    EXPECT_EQ(focus.sanitized().symbolName, QStringLiteral("  ")) << "a symbol of spaces is left alone";
    EXPECT_EQ(focus.sanitized().apps, QStringList{QStringLiteral("line\nbreak")});
    focus.name.clear();
    EXPECT_EQ(focus.sanitized().name, QStringLiteral("Focus"));

    // An empty list keeps its rule.
    focus.apps = {QStringLiteral(" ")};
    EXPECT_EQ(focus.sanitized().rule, AppRule::blockList);
    EXPECT_FALSE(focus.sanitized().watchesApps());
}

TEST(FocusMode, WatchesAppsOnlyForAFocusModeWithARuleAndApps)
{
    // The mode starts as a focus mode with its rule off. From here one condition changes at a
    // time, and a single missing one is enough to turn watching off.
    FocusMode mode;
    mode.apps = {QStringLiteral("code")};
    EXPECT_FALSE(mode.watchesApps()) << "rule off";
    mode.rule = AppRule::allowList;
    EXPECT_TRUE(mode.watchesApps());
    mode.kind = ModeKind::rest;
    EXPECT_FALSE(mode.watchesApps()) << "rest";
    mode.kind = ModeKind::focus;
    mode.rule = AppRule::blockList;
    mode.apps.clear();
    EXPECT_FALSE(mode.watchesApps()) << "no apps";
}

TEST(FocusMode, SeedsFromOldPreferences)
{
    // Seconds become minutes: 1800 / 60 = 30, 3000 / 60 = 50 and 300 / 60 = 5. An app list that is
    // not empty turns into an allow list, an empty one leaves the rule off, and apps given for the
    // break are ignored.
    const QList<FocusMode> seeds = FocusMode::seeds(
        {{SessionType::study, 1800}, {SessionType::work, 3000}, {SessionType::breakTime, 300}},
        {{SessionType::study, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
         {SessionType::work, {}},
         {SessionType::breakTime, {QStringLiteral("ignored")}}});
    ASSERT_EQ(seeds.size(), 3);
    EXPECT_EQ(seeds[0].id, FocusMode::BuiltIn::study);
    EXPECT_EQ(seeds[0].name, QStringLiteral("Study"));
    EXPECT_EQ(seeds[0].symbolName, QStringLiteral("book"));
    EXPECT_EQ(seeds[0].defaultMinutes, 30);
    EXPECT_EQ(seeds[0].rule, AppRule::allowList);
    EXPECT_EQ(seeds[0].apps.size(), 3);
    EXPECT_EQ(seeds[1].id, FocusMode::BuiltIn::work);
    EXPECT_EQ(seeds[1].tint, ModeTint::purple);
    EXPECT_EQ(seeds[1].defaultMinutes, 50);
    EXPECT_EQ(seeds[1].rule, AppRule::off);
    EXPECT_TRUE(seeds[1].apps.isEmpty());
    EXPECT_EQ(seeds[2].id, FocusMode::BuiltIn::rest);
    EXPECT_EQ(seeds[2].kind, ModeKind::rest);
    EXPECT_EQ(seeds[2].symbolName, QStringLiteral("cup.and.saucer"));
    EXPECT_EQ(seeds[2].tint, ModeTint::green);
    EXPECT_EQ(seeds[2].defaultMinutes, 5);
    EXPECT_EQ(seeds[2].rule, AppRule::off);
    EXPECT_TRUE(seeds[2].apps.isEmpty());
    for (const FocusMode &seed : seeds)
        EXPECT_TRUE(seed.isBuiltIn);

    // With no old preferences the three modes are still made, each with its own default length.
    const QList<FocusMode> bare = FocusMode::seeds({}, {});
    EXPECT_EQ(bare[0].defaultMinutes, 25);
    EXPECT_EQ(bare[1].defaultMinutes, 50);
    EXPECT_EQ(bare[2].defaultMinutes, 5);
}

TEST(FocusMode, SeedMinutesTruncateAndTakeAtLeastOne)
{
    // 89 / 60 is 1.48 and is cut to 1; 30 seconds would be cut to 0 and is raised to 1. 100000 /
    // 60 = 1666.67 gives 1666, so the limit of 240 is left to sanitizing.
    const std::pair<double, qint64> cases[] = {
        {1500, 25},
        {89, 1},
        {30, 1},
        {0, 1},
        {-600, 1},
        {100000, 1666},
        // No sensible minute count: treated as missing.
        {std::numeric_limits<double>::quiet_NaN(), 25},
        {std::numeric_limits<double>::infinity(), 25},
        {1e30, 25},
    };
    for (const auto &[seconds, minutes] : cases)
        EXPECT_EQ(FocusMode::seeds({{SessionType::study, seconds}}, {})[0].defaultMinutes, minutes)
            << seconds;
}
