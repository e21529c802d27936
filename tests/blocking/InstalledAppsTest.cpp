/*
 * Exercises turning desktop entries into a list of applications. The first two tests call static
 * functions on fixture folders and compare ids, names and paths. The last two drive an
 * InstalledApps object that scans on other threads and takes results in on the main thread, so
 * they have to run the event loop before they look at its list. One of them writes real entries
 * into the writable data folder, the other passes in its own scan function to control which scan
 * finishes first.
 */
#include "blocking/InstalledApps.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Also takes the path of a single entry below the fixture folder, such as "system/link.desktop".
QString fixture(const QString &folder)
{
    return test::dataFile(QStringLiteral("applications/") + folder);
}

// Keeps the order of the list, so comparing the result checks sorting as well as membership.
QStringList ids(const QList<InstalledApp> &apps)
{
    QStringList list;
    for (const InstalledApp &app : apps)
        list << app.bundleIdentifier;
    return list;
}

} // namespace

TEST(InstalledApps, ScanListsVisibleApplicationsOncePerIdSortedByName)
{
    // The missing folder stands between the two real ones to show that the scan carries on past
    // it.
    const QList<InstalledApp> apps =
        InstalledApps::scan({fixture(QStringLiteral("user")), QStringLiteral("/nope/not/here"),
                             fixture(QStringLiteral("system"))});
    // Hidden, NoDisplay, non-application and unreadable entries are left out; a user's Hidden
    // copy removes the system's entry; sub-folders count one level deep.
    EXPECT_EQ(ids(apps),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("browser"), QStringLiteral("noname"),
                           QStringLiteral("vendor-suite"), QStringLiteral("editor")}));
    // Sorting goes by name and ignores case: "alpha tool" comes before "Browser", though a plain
    // character comparison puts capitals first. Ids play no part, so vendor-suite (Office Suite)
    // precedes editor (Zed editor).
    QStringList names;
    for (const InstalledApp &app : apps)
        names << app.name;
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("alpha tool"), QStringLiteral("Browser"), QStringLiteral("noname"),
                           QStringLiteral("Office Suite"), QStringLiteral("Zed editor")}));
    EXPECT_EQ(apps.last().path,
              QDir(fixture(QStringLiteral("user")))
                  .absoluteFilePath(QStringLiteral("editor.desktop"))); // first folder wins
    EXPECT_TRUE(InstalledApps::scan({QStringLiteral("/nope/not/here")}).isEmpty());
}

TEST(InstalledApps, EntryPickedByHandMustBeAnApplication)
{
    // The scan above lists Office Suite as "vendor-suite", with the sub-folder in its id. Here
    // only the file's path is given, with no search folder to measure from, so the id is the bare
    // file name.
    const auto suite = InstalledApps::app(fixture(QStringLiteral("system/vendor/suite.desktop")));
    ASSERT_TRUE(suite.has_value());
    EXPECT_EQ(suite->bundleIdentifier, QStringLiteral("suite"));
    EXPECT_EQ(suite->name, QStringLiteral("Office Suite"));
    EXPECT_FALSE(InstalledApps::app(QStringLiteral("/etc/hosts")).has_value());
    EXPECT_FALSE(InstalledApps::app(fixture(QStringLiteral("system/link.desktop"))).has_value());
    EXPECT_FALSE(InstalledApps::app(fixture(QStringLiteral("system/broken.desktop"))).has_value());
    EXPECT_FALSE(InstalledApps::app(fixture(QStringLiteral("system/missing.desktop"))).has_value());
}

TEST(InstalledApps, LoadsOffTheMainThreadAndFilters)
{
    // The test's own data folder is the first one searched.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/applications");
    QDir().mkpath(folder);
    // The id is the file name without ".desktop". It contains "example" while the name does not,
    // which lets the filter check below tell a match by id from one by name.
    test::writeFile(folder + QStringLiteral("/org.example.Notes.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Notes\n");
    test::writeFile(folder + QStringLiteral("/calc.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Calculator\n");
    ASSERT_EQ(InstalledApps::searchPaths().first(), QDir::cleanPath(folder));

    InstalledApps catalogue;
    EXPECT_FALSE(catalogue.isLoading());
    int loadingChanges = 0;
    QObject::connect(&catalogue, &InstalledApps::isLoadingChanged, [&] { ++loadingChanges; });
    // Runs the event loop until the coroutine ends, so the worker's result can be delivered to
    // this thread meanwhile.
    QCoro::waitFor(catalogue.loadAndWait());
    EXPECT_FALSE(catalogue.isLoading());
    EXPECT_EQ(loadingChanges, 2); // on, then off
    // Only membership is checked, since the other search paths may add applications of the
    // machine.
    EXPECT_TRUE(ids(catalogue.apps()).contains(QStringLiteral("org.example.Notes")));

    // Loaded and idle: returns at once, no new scan.
    QCoro::waitFor(catalogue.loadAndWait());
    EXPECT_EQ(loadingChanges, 2);

    // White space around the search text is dropped, so a blank search keeps the whole list.
    EXPECT_EQ(catalogue.filtered(QStringLiteral(" \t ")).size(), catalogue.apps().size());
    EXPECT_EQ(ids(catalogue.filtered(QStringLiteral(" NOTES\t"))),
              QStringList{QStringLiteral("org.example.Notes")});
    EXPECT_EQ(ids(catalogue.filtered(QStringLiteral("example"))),
              QStringList{QStringLiteral("org.example.Notes")}); // by id
    EXPECT_TRUE(catalogue.filtered(QStringLiteral("no such app")).isEmpty());
}

// A rescan started while an older one still runs: the older result, however late, never
// replaces the newer one.
TEST(InstalledApps, AnOlderScanFinishingLastDoesNotReplaceANewerOne)
{
    // Both semaphores start at zero, so each acquire blocks until the other thread releases.
    QSemaphore firstStarted;
    QSemaphore releaseFirst;
    // Atomic because two scans run this function at the same time on different threads.
    std::atomic<int> calls{0};
    std::atomic<int> returned{0};
    InstalledApps catalogue([&](const QStringList &) {
        // The increment hands 0 to exactly one call, which becomes the slow scan with the old
        // result.
        const bool first = calls++ == 0;
        if (first) {
            firstStarted.release();
            releaseFirst.acquire();
        }
        ++returned;
        return QList<InstalledApp>{first ? InstalledApp{QStringLiteral("old.app"), QStringLiteral("Old"),
                                                        QStringLiteral("/old.desktop")}
                                         : InstalledApp{QStringLiteral("new.app"), QStringLiteral("New"),
                                                        QStringLiteral("/new.desktop")}};
    });
    catalogue.reload();
    firstStarted.acquire(); // the second scan starts while the first runs
    catalogue.reload();
    // The first scan is still held at its semaphore, so this list can only come from the second.
    EXPECT_TRUE(
        test::waitUntil([&] { return ids(catalogue.apps()) == QStringList{QStringLiteral("new.app")}; }));
    EXPECT_FALSE(catalogue.isLoading()); // the first scan to finish ends the loading state

    releaseFirst.release();
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(returned, 2);
    // The pool being done means only that the workers have returned. Without these rounds the
    // checks below could pass simply because the late result had not yet been delivered.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(); // its result reaches the main thread
    EXPECT_EQ(ids(catalogue.apps()), QStringList{QStringLiteral("new.app")});
    EXPECT_FALSE(catalogue.isLoading());
}
