/*
 * Tests how preferences are read from a settings suite, what happens to missing, damaged or
 * out-of-range values, and what is written back. A test puts raw values on disk with storeData()
 * or storeValue(), opens a store over them with store(), and compares the result with the defaults
 * or the stored value. Opening another store stands for a relaunch and shows what was saved.
 * Values are checked at different moments: some are cleaned on reading and on writing, while a
 * sound name is checked only when it is asked for.
 */
#include "sessions/PreferencesStore.h"

#include "platform/Defaults.h"
#include "platform/fake/FakeClock.h"
#include "sessions/CycleCoordinator.h"
#include "sessions/ModeStore.h"
#include "testing/Fixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

class PreferencesStoreTest : public ::testing::Test {
protected:
    // Opens the suite anew on each call, so raw values can be planted and saved ones checked
    // without going through the store under test.
    std::shared_ptr<Defaults> defaults()
    {
        return std::make_shared<Defaults>(m_dir.path(), QStringLiteral("prefs"));
    }
    // A store over the suite as it is on disk now, as after a relaunch.
    std::unique_ptr<PreferencesStore> store(QStringList installed = {
                                                QStringLiteral("Glass"), QStringLiteral("Hero"),
                                                QStringLiteral("Tink"), QStringLiteral("bell")})
    {
        // Kept as a member so that a test can hand the same suite to a ModeStore or
        // CycleCoordinator next to the preferences.
        m_defaults = defaults();
        // The zone source is handed over here, so a test that wants another system zone has to set
        // m_systemZone before calling store().
        return std::make_unique<PreferencesStore>(
            m_defaults, [installed] { return installed; }, m_systemZone);
    }
    // The suite tells data from plain values, and a setting is read in one of the two forms.
    // cycleSettings, verdaleRouting and the allow lists are JSON kept as data; presetDurations,
    // soundNames and the scalars are plain values.
    void storeData(const QString &key, const QByteArray &json) { defaults()->setData(key, json); }
    void storeValue(const QString &key, const QJsonValue &value) { defaults()->set(key, value); }
    // Gives an empty object when the key is missing or the bytes are not a JSON object, so a check
    // on a field then fails instead of crashing.
    QJsonObject dataObject(const QString &key)
    {
        return QJsonDocument::fromJson(defaults()->dataValue(key).value_or(QByteArray())).object();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Defaults> m_defaults;
    // The machine's own zone unless a test sets one.
    PreferencesStore::ZoneSource m_systemZone;
};

} // namespace

// A first start leaves the suite without the settings it filled from defaults. The time zone is
// the exception: the zone in use is stored at once, so that a later start elsewhere keeps it.
TEST_F(PreferencesStoreTest, FreshSuiteGivesDefaultsAndWritesOnlyTheZone)
{
    const auto prefs = store();
    EXPECT_TRUE(prefs->soundsEnabled());
    EXPECT_EQ(prefs->soundName(SoundEvent::sessionEnd), QStringLiteral("Glass"));
    EXPECT_EQ(prefs->soundName(SoundEvent::breakEnd), QStringLiteral("Hero"));
    EXPECT_EQ(prefs->soundName(SoundEvent::distraction), QStringLiteral("Tink"));
    EXPECT_TRUE(prefs->soundOnDistraction());
    EXPECT_EQ(prefs->distractionGracePeriod(), 2.0);
    EXPECT_EQ(prefs->autoStartDelay(), 10.0);
    EXPECT_TRUE(prefs->breakOverlayEnabled());
    EXPECT_EQ(prefs->presetDurations(), (QList<qint64>{5, 15, 25, 45, 60}));
    EXPECT_EQ(prefs->cycle(), CycleSettings::default_);
    EXPECT_EQ(prefs->verdaleRouting(), VerdaleRouting());
    EXPECT_EQ(prefs->allowLists(), PreferencesStore::defaultAllowLists());
    EXPECT_EQ(prefs->plannedDurations(), PreferencesStore::defaultDurations());
    EXPECT_EQ(prefs->soundNames(), PreferencesStore::defaultSoundNames());
    EXPECT_EQ(PreferencesStore::defaultAllowLists().value(SessionType::work),
              (QStringList{QStringLiteral("org.gnome.Terminal"), QStringLiteral("code"),
                           QStringLiteral("chromium")}));
    EXPECT_TRUE(PreferencesStore::defaultAllowLists().value(SessionType::breakTime).isEmpty());

    const auto onDisk = defaults();
    // An ASSERT, because the next check dereferences the optional.
    ASSERT_TRUE(onDisk->stringValue(QStringLiteral("timeZoneIdentifier")));
    EXPECT_EQ(*onDisk->stringValue(QStringLiteral("timeZoneIdentifier")),
              QString::fromUtf8(prefs->timeZone().id()));
    EXPECT_TRUE(prefs->timeZone().isValid());
    for (const char *key : {"allowListPresets", "plannedDurations", "soundOnDistraction",
                            "distractionGracePeriod", "presetDurations", "soundsEnabled", "soundNames",
                            "autoStartDelay", "breakOverlayEnabled", "verdaleRouting", "cycleSettings"})
        EXPECT_FALSE(onDisk->contains(QLatin1String(key))) << key;
}

// A known zone is read as stored. An unknown one is replaced by a valid zone, and the replacement
// is written over the bad name, so the next start no longer meets it.
TEST_F(PreferencesStoreTest, TimeZone)
{
    storeValue(QStringLiteral("timeZoneIdentifier"), QStringLiteral("Asia/Kolkata"));
    EXPECT_EQ(store()->timeZone().id(), QByteArray("Asia/Kolkata"));

    storeValue(QStringLiteral("timeZoneIdentifier"), QStringLiteral("Mars/Olympus_Mons"));
    const auto prefs = store();
    EXPECT_NE(prefs->timeZone().id(), QByteArray("Mars/Olympus_Mons"));
    EXPECT_TRUE(prefs->timeZone().isValid());
    EXPECT_EQ(defaults()->stringValue(QStringLiteral("timeZoneIdentifier")),
              QString::fromUtf8(prefs->timeZone().id()));

    prefs->setTimeZone(QTimeZone(QByteArrayLiteral("America/Sao_Paulo")));
    EXPECT_EQ(store()->timeZone().id(), QByteArray("America/Sao_Paulo"));
}

// The system's zone database knows more names than Qt lists; a stored zone it knows stays, also
// when the system has moved to another zone since.
TEST_F(PreferencesStoreTest, AStoredZoneTheSystemKnowsSurvivesAStartInAnotherZone)
{
    // Fixes the system's zone to one that no case stores, so a fallback cannot be mistaken for the
    // stored name.
    m_systemZone = [] { return QTimeZone(QByteArrayLiteral("Asia/Tokyo")); };
    // A known name has to come back letter for letter, also when it is only an alias, as
    // "US/Eastern" is. The others must give Tokyo, even where the path would lead to a real zone
    // file.
    const struct {
        const char *stored;
        bool known;
    } cases[] = {
        {"Etc/UTC", true},
        {"UTC", true},
        {"Etc/GMT+5", true},
        {"US/Eastern", true}, // an old name, a link in the database
        {"Europe/Berlin", true},
        {"Mars/Olympus_Mons", false},
        {"ABC5", false},                             // a TZ rule, not a zone's name
        {"Europe/../Europe/Paris", false},           // a path, not a name
        {"/usr/share/zoneinfo/Europe/Paris", false}, // nor an absolute one
        {"zone.tab", false},                         // a file of the database that is no zone
        {"", false},
    };
    for (const auto &c : cases) {
        const QString stored = QString::fromLatin1(c.stored);
        storeValue(QStringLiteral("timeZoneIdentifier"), stored);
        const auto prefs = store();
        const QByteArray expected = c.known ? QByteArray(c.stored) : QByteArrayLiteral("Asia/Tokyo");
        EXPECT_EQ(prefs->timeZone().id(), expected) << c.stored;
        EXPECT_TRUE(prefs->timeZone().isValid()) << c.stored;
        // The disk is checked as well: a known name is still there, and an unknown one has been
        // overwritten with the fallback.
        EXPECT_EQ(defaults()->stringValue(QStringLiteral("timeZoneIdentifier")),
                  QString::fromLatin1(expected))
            << c.stored;
    }
}

// The limits apply when settings come from disk and when they go there, not to the object in
// memory.
TEST_F(PreferencesStoreTest, LoopSettingsAreClampedWhenReadAndWritten)
{
    storeData(QStringLiteral("cycleSettings"),
              R"({"isEnabled":true,"focusMinutes":0,"focusSessionsBeforeLongBreak":20})");
    const auto prefs = store();
    EXPECT_TRUE(prefs->cycle().isEnabled);
    // 0 minutes are raised to 1, and 20 sessions come down to 12. The other fields are missing
    // from the JSON and do not make it invalid.
    EXPECT_EQ(prefs->cycle().focusMinutes, 1);
    EXPECT_EQ(prefs->cycle().focusSessionsBeforeLongBreak, 12);

    CycleSettings settings = prefs->cycle();
    settings.focusMinutes = 500;
    prefs->setCycle(settings);
    EXPECT_EQ(prefs->cycle().focusMinutes, 500) << "memory keeps what was assigned";
    // 500 is cut to 240 on the way to the disk, so this store and the next one differ until the
    // relaunch.
    EXPECT_EQ(dataObject(QStringLiteral("cycleSettings")).value(QStringLiteral("focusMinutes")).toInt(), 240);
    EXPECT_EQ(store()->cycle().focusMinutes, 240);

    // A number out of range is clamped, but an unknown word cannot be: the whole group falls back
    // to the defaults, just as it does for text that is not JSON.
    storeData(QStringLiteral("cycleSettings"), R"({"focusType":"nap"})");
    EXPECT_EQ(store()->cycle(), CycleSettings::default_);
    storeData(QStringLiteral("cycleSettings"), "not json");
    EXPECT_EQ(store()->cycle(), CycleSettings::default_);
}

// Routing rules follow the same pattern as the loop settings: cleaned when loaded and when saved,
// left alone in memory.
TEST_F(PreferencesStoreTest, RoutingIsSanitizedWhenReadAndWritten)
{
    storeData(
        QStringLiteral("verdaleRouting"),
        R"({"minimumMinutes":300,"maximumMinutes":10,"categoryModeIDs":{"":"F0C05000-0000-4000-A000-000000000001","work":"F0C05000-0000-4000-A000-000000000002"}})");
    const auto prefs = store();
    // The minimum of 300 is cut to 240 first. The maximum of 10 would then lie below it, so it is
    // raised to 240 too. The rule for the category with an empty name is dropped, and the one for
    // "work" stays.
    EXPECT_EQ(prefs->verdaleRouting().minimumMinutes, 240);
    EXPECT_EQ(prefs->verdaleRouting().maximumMinutes, 240);
    EXPECT_EQ(prefs->verdaleRouting().categoryModeIDs.keys(), QStringList{QStringLiteral("work")});

    VerdaleRouting rules;
    // A rule for a task without an id and a minimum of 0 are both invalid on purpose. The store in
    // memory returns them as assigned, while a store opened afterwards equals rules.sanitized().
    rules.setModeForTask(QUuid::createUuid(), QString());
    rules.minimumMinutes = 0;
    prefs->setVerdaleRouting(rules);
    EXPECT_EQ(prefs->verdaleRouting(), rules);
    const QByteArray written = *defaults()->dataValue(QStringLiteral("verdaleRouting"));
    EXPECT_FALSE(written.contains('\n')) << "compact";
    EXPECT_EQ(store()->verdaleRouting(), rules.sanitized());

    // A field of the wrong type makes all the rules fall back, not that field alone.
    storeData(QStringLiteral("verdaleRouting"), R"({"minimumMinutes":"five"})");
    EXPECT_EQ(store()->verdaleRouting(), VerdaleRouting());
}

// The first call fills the rules from the modes, and later calls do nothing, also after a
// relaunch. Without that, a rule the user has cleared would come back at the next start.
TEST_F(PreferencesStoreTest, RoutingIsSeededFromTheModesOnlyOnce)
{
    const QList<FocusMode> modes{test::mode(FocusMode::BuiltIn::study, QStringLiteral("Study")),
                                 test::mode(FocusMode::BuiltIn::work, QStringLiteral("Work"))};
    auto prefs = store();
    prefs->seedVerdaleRoutingOnce(modes);
    EXPECT_EQ(prefs->verdaleRouting(), VerdaleRouting::seeded(modes));
    ASSERT_EQ(prefs->verdaleRouting().categoryModeIDs.value(QStringLiteral("work")),
              FocusMode::BuiltIn::work);

    VerdaleRouting cleared = prefs->verdaleRouting();
    // Passing no mode removes the rule for the category.
    cleared.setModeForCategory(std::nullopt, QStringLiteral("work"));
    prefs->setVerdaleRouting(cleared);
    prefs->seedVerdaleRoutingOnce(modes);
    EXPECT_FALSE(prefs->verdaleRouting().categoryModeIDs.contains(QStringLiteral("work")));
    prefs = store(); // a relaunch seeds nothing back either
    prefs->seedVerdaleRoutingOnce(modes);
    EXPECT_FALSE(prefs->verdaleRouting().categoryModeIDs.contains(QStringLiteral("work")));
    // The rule for "study" is still there, so the missing "work" comes from the clearing and not
    // from rules that failed to load.
    EXPECT_EQ(prefs->verdaleRouting().categoryModeIDs.value(QStringLiteral("study")),
              FocusMode::BuiltIn::study);
}

// A list or dictionary is used whole or not at all: one element of the wrong type brings back the
// complete default, and the good elements are not kept. Being empty is a valid value of its own
// and does not bring the default back.
TEST_F(PreferencesStoreTest, ListsAndDictionariesFallBackAsAWhole)
{
    storeValue(QStringLiteral("presetDurations"), QJsonArray{10, QStringLiteral("20")});
    EXPECT_EQ(store()->presetDurations(), (QList<qint64>{5, 15, 25, 45, 60}));
    // 2.5 is a number but not a whole one. It is not rounded; the list falls back.
    storeValue(QStringLiteral("presetDurations"), QJsonArray{10, 2.5});
    EXPECT_EQ(store()->presetDurations(), (QList<qint64>{5, 15, 25, 45, 60}));
    storeValue(QStringLiteral("presetDurations"), QJsonArray{});
    EXPECT_TRUE(store()->presetDurations().isEmpty());
    // The order is kept as stored, without sorting.
    storeValue(QStringLiteral("presetDurations"), QJsonArray{90, 10});
    EXPECT_EQ(store()->presetDurations(), (QList<qint64>{90, 10}));

    // An unknown session type is skipped and its neighbours stay. That differs from a value of the
    // wrong type under a known one, which rejects the dictionary, as "work":"code" does below.
    storeData(QStringLiteral("allowListPresets"), R"({"work":["code"],"gaming":["steam"]})");
    EXPECT_EQ(store()->allowLists(),
              (QMap<SessionType, QStringList>{{SessionType::work, {QStringLiteral("code")}}}));
    storeData(QStringLiteral("allowListPresets"), R"({"gaming":[]})");
    EXPECT_TRUE(store()->allowLists().isEmpty()) << "no usable key is an empty dictionary, not the defaults";
    storeData(QStringLiteral("allowListPresets"), R"({"work":"code"})");
    EXPECT_EQ(store()->allowLists(), PreferencesStore::defaultAllowLists());
    storeData(QStringLiteral("allowListPresets"), R"(["code"])");
    EXPECT_EQ(store()->allowLists(), PreferencesStore::defaultAllowLists());

    // Durations are not limited: a negative and a fractional number of seconds both come through
    // unchanged.
    storeData(QStringLiteral("plannedDurations"), R"({"study":-30,"break":420.5})");
    EXPECT_EQ(store()->plannedDurations(),
              (QMap<SessionType, double>{{SessionType::study, -30}, {SessionType::breakTime, 420.5}}));
    storeData(QStringLiteral("plannedDurations"), R"({"study":"1800"})");
    EXPECT_EQ(store()->plannedDurations(), PreferencesStore::defaultDurations());

    storeValue(QStringLiteral("soundNames"), QJsonObject{{QStringLiteral("sessionEnd"), 3}});
    EXPECT_EQ(store()->soundNames(), PreferencesStore::defaultSoundNames());
    storeValue(QStringLiteral("soundNames"), QJsonObject{});
    EXPECT_TRUE(store()->soundNames().isEmpty());
    // The dictionary is empty, but the lookup for a single event still finds the default of that
    // event.
    EXPECT_EQ(store()->soundName(SoundEvent::breakEnd), QStringLiteral("Hero"));

    // Scalars of the wrong type read as their defaults.
    storeValue(QStringLiteral("soundsEnabled"), QStringLiteral("no"));
    // The string "5" is not turned into a number, so the default of 2 applies. The -4 below has
    // the right type and is kept.
    storeValue(QStringLiteral("distractionGracePeriod"), QStringLiteral("5"));
    storeValue(QStringLiteral("autoStartDelay"), -4);
    EXPECT_TRUE(store()->soundsEnabled());
    EXPECT_EQ(store()->distractionGracePeriod(), 2.0);
    EXPECT_EQ(store()->autoStartDelay(), -4.0) << "no clamp";
}

// Sets the properties one after the other and reads them back from a second store. The scalar
// values differ from the defaults, such as 4.5 for 2 and false for true, so a setter that failed
// to save would be noticed.
TEST_F(PreferencesStoreTest, EveryPropertySurvivesARelaunch)
{
    {
        const auto prefs = store();
        prefs->setAllowLists({{SessionType::study, {QStringLiteral("org.gnome.Evince")}}});
        prefs->setPlannedDurations({{SessionType::work, 2400}});
        prefs->setSoundOnDistraction(false);
        prefs->setDistractionGracePeriod(4.5);
        prefs->setPresetDurations({20, 40});
        prefs->setSoundsEnabled(false);
        prefs->setSoundName(QStringLiteral("bell"), SoundEvent::distraction);
        prefs->setAutoStartDelay(3);
        prefs->setBreakOverlayEnabled(false);
    }
    const auto again = store();
    EXPECT_EQ(again->allowLists(),
              (QMap<SessionType, QStringList>{{SessionType::study, {QStringLiteral("org.gnome.Evince")}}}));
    // Only the stored type is there: a saved dictionary replaces the default one and is not merged
    // with it.
    EXPECT_EQ(again->plannedDurations(), (QMap<SessionType, double>{{SessionType::work, 2400}}));
    EXPECT_FALSE(again->soundOnDistraction());
    EXPECT_EQ(again->distractionGracePeriod(), 4.5);
    EXPECT_EQ(again->presetDurations(), (QList<qint64>{20, 40}));
    EXPECT_FALSE(again->soundsEnabled());
    EXPECT_EQ(again->soundName(SoundEvent::distraction), QStringLiteral("bell"));
    EXPECT_EQ(again->autoStartDelay(), 3.0);
    EXPECT_FALSE(again->breakOverlayEnabled());
    // On disk the session types are text keys, so the names have to stay stable for stored lists
    // to be found again.
    EXPECT_EQ(dataObject(QStringLiteral("allowListPresets")).keys(), QStringList{QStringLiteral("study")});
}

// The name is stored unchecked and compared with the installed sounds each time it is read, so an
// unknown one gives the default of the event.
TEST_F(PreferencesStoreTest, SoundNamesFallBackToTheEventDefault)
{
    // Hero is left out on purpose, for the last check.
    const auto prefs = store({QStringLiteral("Glass"), QStringLiteral("bell")});
    prefs->setSoundName(QStringLiteral("NotARealSound"), SoundEvent::sessionEnd);
    EXPECT_EQ(prefs->soundNames().value(QStringLiteral("sessionEnd")), QStringLiteral("NotARealSound"))
        << "stored without checking";
    EXPECT_EQ(prefs->soundName(SoundEvent::sessionEnd), QStringLiteral("Glass"));
    prefs->setSoundName(QStringLiteral("bell"), SoundEvent::sessionEnd);
    EXPECT_EQ(prefs->soundName(SoundEvent::sessionEnd), QStringLiteral("bell"));
    // Differs from the installed "bell" in one capital letter, which is enough for the default to
    // be used.
    prefs->setSoundName(QStringLiteral("Bell"), SoundEvent::sessionEnd);
    EXPECT_EQ(prefs->soundName(SoundEvent::sessionEnd), QStringLiteral("Glass")) << "case-sensitive";
    // The default itself is returned even when it is not installed.
    EXPECT_EQ(prefs->soundName(SoundEvent::breakEnd), QStringLiteral("Hero"));
}

// A setter writes in any case and sends its signal only when the value changes.
TEST_F(PreferencesStoreTest, SameValueIsWrittenAgainButNotAnnounced)
{
    const auto prefs = store();
    int announced = 0;
    QObject::connect(prefs.get(), &PreferencesStore::autoStartDelayChanged, [&] { ++announced; });
    prefs->setAutoStartDelay(7);
    // Takes the key away behind the store's back, so its return proves that the second call wrote.
    // The counter stays at 1 because the value in memory was 7 already.
    defaults()->remove(QStringLiteral("autoStartDelay"));
    prefs->setAutoStartDelay(7);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(defaults()->doubleValue(QStringLiteral("autoStartDelay")), 7.0)
        << "written the second time too";

    int routed = 0;
    QObject::connect(prefs.get(), &PreferencesStore::verdaleRoutingChanged, [&] { ++routed; });
    // Equal to what a fresh store holds, so no signal follows, yet the key is on disk afterwards.
    prefs->setVerdaleRouting(VerdaleRouting());
    EXPECT_EQ(routed, 0);
    EXPECT_TRUE(defaults()->dataValue(QStringLiteral("verdaleRouting")));
}

// Runs each hostile value through each integer setting. The largest signed 64-bit integer is
// 9223372036854775807, so 9223372036854775808 is the first one too big, and 1e300 is far beyond.
// 1.5 and 1e-300 are in range but not whole, and the last three are not numbers at all.
TEST_F(PreferencesStoreTest, NumbersOutOfAnIntegersRangeInEveryIntegerSettingTakeTheDefault)
{
    // Each integer setting, written with a hostile value; each must read as its default (and
    // never convert the value on the way: out of range, that is undefined behaviour).
    const char *const hostile[] = {
        "1e300",  "-1e300", "9.3e18", "9223372036854775808", "-9223372036854775809", "1.5", "1e-300",
        "\"25\"", "true",   "[]"};
    // %1 takes the value as bare JSON text, so "\"25\"" arrives as a string and "[]" as an array.
    const QString modeJson = QStringLiteral(
        R"([{"id":"11111111-1111-4111-8111-111111111111","name":"Deep","defaultMinutes":%1}])");
    // One hour after the cycleCountDate written below, so the stored count is still current and
    // its value alone decides the result.
    FakeClock clock(QDateTime::fromString(QStringLiteral("2026-08-17T09:00:00Z"), Qt::ISODate));
    // A row of the table: write() puts one value on disk, and readsAsDefault() opens a new store
    // over it and compares. The two share nothing but the suite.
    struct Setting {
        const char *name;
        std::function<void(const QByteArray &)> write; // the value as JSON text
        std::function<bool()> readsAsDefault;
    };
    const QList<Setting> settings{
        {"cycleSettings.focusMinutes",
         [&](const QByteArray &v) {
             // The other fields are left out and take their defaults, so comparing the whole
             // struct shows the effect of this one field.
             storeData(QStringLiteral("cycleSettings"), "{\"focusMinutes\":" + v + "}");
         },
         [&] { return store()->cycle() == CycleSettings::default_; }},
        {"cycleSettings.shortBreakMinutes",
         [&](const QByteArray &v) {
             storeData(QStringLiteral("cycleSettings"), "{\"shortBreakMinutes\":" + v + "}");
         },
         [&] { return store()->cycle() == CycleSettings::default_; }},
        {"cycleSettings.longBreakMinutes",
         [&](const QByteArray &v) {
             storeData(QStringLiteral("cycleSettings"), "{\"longBreakMinutes\":" + v + "}");
         },
         [&] { return store()->cycle() == CycleSettings::default_; }},
        {"cycleSettings.focusSessionsBeforeLongBreak",
         [&](const QByteArray &v) {
             storeData(QStringLiteral("cycleSettings"), "{\"focusSessionsBeforeLongBreak\":" + v + "}");
         },
         [&] { return store()->cycle() == CycleSettings::default_; }},
        {"verdaleRouting.minimumMinutes",
         [&](const QByteArray &v) {
             storeData(QStringLiteral("verdaleRouting"), "{\"minimumMinutes\":" + v + "}");
         },
         [&] { return store()->verdaleRouting() == VerdaleRouting(); }},
        {"verdaleRouting.maximumMinutes",
         [&](const QByteArray &v) {
             storeData(QStringLiteral("verdaleRouting"), "{\"maximumMinutes\":" + v + "}");
         },
         [&] { return store()->verdaleRouting() == VerdaleRouting(); }},
        {"presetDurations",
         [&](const QByteArray &v) {
             // The 5 in front is valid. If just the bad element were dropped, the result would be
             // {5}, which is not the default, and the check would fail.
             storeValue(QStringLiteral("presetDurations"), QJsonDocument::fromJson("[5," + v + "]").array());
         },
         [&] {
             return store()->presetDurations() == QList<qint64>{5, 15, 25, 45, 60};
         }},
        {"focusModes.defaultMinutes",
         [&](const QByteArray &v) {
             storeData(QStringLiteral("focusModes"), modeJson.arg(QString::fromUtf8(v)).toUtf8());
         },
         [&] {
             const auto prefs = store();
             // store() has to run first, since it sets the m_defaults used here. An undecodable
             // list leads to the three seeded modes, while a good one gives the single mode
             // "Deep".
             const QList<FocusMode> modes = ModeStore(m_defaults, *prefs).modes();
             return modes.size() == 3 &&
                    modes[0].id == FocusMode::BuiltIn::study; // the undecodable list is kept aside
         }},
        {"cycleCompletedFocusCount",
         [&](const QByteArray &v) {
             // fromJson() takes only an array or object at the top level, so the bare value is
             // wrapped in an array and taken out again.
             storeValue(QStringLiteral("cycleCompletedFocusCount"),
                        QJsonDocument::fromJson("[" + v + "]").array()[0]);
             storeValue(QStringLiteral("cycleCountDate"), QStringLiteral("2026-08-17T08:00:00Z"));
         },
         [&] {
             const auto prefs = store();
             return CycleCoordinator(*prefs, m_defaults, clock).completedFocusCount() == 0;
         }},
    };
    for (const Setting &setting : settings) {
        for (const char *value : hostile) {
            // Starts each round without a suite file, so that backups, seeded modes or a stored
            // zone from the round before cannot affect the result. remove() returns false when
            // there is no file, as in the very first round, hence the second condition.
            ASSERT_TRUE(QFile::remove(defaults()->filePath()) || !QFile::exists(defaults()->filePath()));
            setting.write(QByteArray(value));
            EXPECT_TRUE(setting.readsAsDefault()) << setting.name << " = " << value;
        }
        // A sane value is read, so the row above could fail.
        ASSERT_TRUE(QFile::remove(defaults()->filePath()));
        // The result need not be 3 itself, since limits may still apply; it only has to differ
        // from the default.
        setting.write(QByteArrayLiteral("3"));
        EXPECT_FALSE(setting.readsAsDefault()) << setting.name << " = 3";
    }
}
