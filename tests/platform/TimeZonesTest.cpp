// Which stored zone names the system knows: those Qt lists, and the zone files of the system's
// database that Qt leaves out of its list.
#include "platform/TimeZones.h"

#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace stillwick;

// Real zones Qt does not list, one for each edge of the characters a name may hold: each is
// known by its file alone.
TEST(TimeZones, AZoneQtDoesNotListIsKnownByItsFileWhateverCharactersItHolds)
{
    const struct {
        char edge;
        const char *zone;
    } cases[] = {
        {'A', "US/Arizona"},      {'Z', "Etc/Zulu"},
        {'a', "US/Alaska"},       {'z', "US/Arizona"},
        {'0', "Etc/GMT0"},        {'9', "Etc/GMT+9"},
        {'_', "America/Knox_IN"}, {'-', "Etc/GMT-10"},
        {'+', "Etc/GMT+9"},       {'/', "America/Argentina/ComodRivadavia"},
    };
    const QList<QByteArray> listed = QTimeZone::availableTimeZoneIds();
    for (const auto &c : cases) {
        const QByteArray zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " for '" + c.edge + "'");
        // What the case stands on: a zone file holding that character, under a name Qt does not list.
        EXPECT_TRUE(zone.contains(c.edge));
        EXPECT_TRUE(QFileInfo(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone)).isFile());
        EXPECT_FALSE(listed.contains(zone));
        EXPECT_FALSE(QTimeZone::isTimeZoneIdAvailable(zone));

        EXPECT_TRUE(TimeZones::isKnown(zone));
    }
}
