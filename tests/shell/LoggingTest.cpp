/*
 * Checks that each log category in one table has its expected name, keeps debug output off by
 * default, and follows a filter rule that turns debug on and its removal.
 */
#include "blocking/Logging.h"

#include "planner/Logging.h"
#include "platform/Logging.h"
#include "platform/linux/Logging.h"
#include "sessions/Logging.h"
#include "shell/Logging.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {

struct Case {
    // Points to the accessor function that Qt's logging macros define, not to a category, so
    // filling the table does not need the categories to exist yet.
    const QLoggingCategory &(*category)();
    const char *name;
};

// Every library's categories: one table, so a renamed or louder category shows here.
const Case cases[] = {
    {lcApp, "stillwick.app"},
    {lcPlatform, "stillwick.platform"},
    {lcBrowserBridge, "stillwick.browser-bridge"},
    {lcSounds, "stillwick.sounds"},
    {lcSession, "stillwick.session"},
    {lcStore, "stillwick.store"},
    {lcCycle, "stillwick.cycle"},
    {lcModes, "stillwick.modes"},
    {lcBlocker, "stillwick.blocker"},
    {lcDistraction, "stillwick.distraction"},
    {lcSites, "stillwick.sites"},
    {lcLoopback, "stillwick.loopback"},
    {lcVerdaleAuth, "stillwick.verdale-auth"},
    {lcVerdaleApi, "stillwick.verdale-api"},
    {lcVerdaleSync, "stillwick.verdale-sync"},
    {lcVerdalePresence, "stillwick.verdale-presence"},
    {lcNotifications, "stillwick.notifications"},
};

} // namespace

TEST(Logging, CategoriesShowInfoAndAboveUnlessDebugIsAskedFor)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QLoggingCategory &category = c.category();
        EXPECT_STREQ(category.categoryName(), c.name);
        EXPECT_FALSE(category.isDebugEnabled());
        EXPECT_TRUE(category.isInfoEnabled());
        EXPECT_TRUE(category.isWarningEnabled());
        EXPECT_TRUE(category.isCriticalEnabled());
    }

    // Qt reads the last part as the message type and the rest, `stillwick.*`, as the category
    // pattern. Categories that already exist are updated too, so the loop sees the change at once.
    QLoggingCategory::setFilterRules(QStringLiteral("stillwick.*.debug=true"));
    for (const Case &c : cases)
        EXPECT_TRUE(c.category().isDebugEnabled()) << c.name;

    // Filter rules hold for the whole process, so they are dropped again before other tests run.
    QLoggingCategory::setFilterRules(QString());
    for (const Case &c : cases)
        EXPECT_FALSE(c.category().isDebugEnabled()) << c.name;
}
