/*
 * Checks what ties a browser to the app: the ids shared by the extension and the host, the
 * manifests that install() writes and remove() deletes, and the recognition of a running browser
 * by its executable. The installer tests lay out browser folders on disk, run the installer over
 * them and read back the JSON it left. Its findings depend on PATH as well as on folders under the
 * configuration and home locations, so those tests replace PATH, which the whole process shares,
 * and put it back. The process tests build a temporary folder in the shape of the process table.
 */
#include "platform/linux/NativeHostInstaller.h"

#include "TestSupport.h"
#include "platform/linux/BrowserProcesses.h"
#include "platform/linux/BrowserProtocol.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// A file that does not parse gives an empty object, so a caller sees missing values instead of a
// parse error.
QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(test::readFile(path)).object();
}

// Keeps the machine's installed browsers out of a test's view.
class EmptyPath {
public:
    // The old PATH is saved in the initialiser, before the body replaces it with a folder that
    // holds no programs.
    EmptyPath() : m_saved(qgetenv("PATH")) { qputenv("PATH", m_dir.path().toLocal8Bit()); }
    ~EmptyPath() { qputenv("PATH", m_saved); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

} // namespace

TEST(BrowserExtension, ItsManifestGivesTheIdsTheHostIsPinnedTo)
{
    const QJsonObject manifest =
        readJson(QStringLiteral(STILLWICK_SOURCE_DIR "/browser-extension/manifest.json"));
    // An empty object here means the manifest was not read or not parsed; the checks below would
    // then fail for a misleading reason.
    ASSERT_FALSE(manifest.isEmpty());
    // Chromium's id: the first 32 hex digits of the SHA-256 of the public key, 0-f written a-p.
    const QByteArray key =
        QByteArray::fromBase64(manifest.value(QStringLiteral("key")).toString().toLatin1());
    // fromBase64 skips characters it cannot decode instead of failing, and an empty key still has
    // a hash. The size floor stops a missing or cut key before it is hashed.
    ASSERT_GT(key.size(), 200);
    QByteArray id = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    // Each hex digit becomes a letter by its value: 1 gives 'b', 2 gives 'c' and f gives 'p', so
    // an id that begins "bbcp" comes from a hash that begins 112f.
    for (char &digit : id)
        digit = char('a' + QByteArray(1, digit).toInt(nullptr, 16));
    EXPECT_EQ(id, QByteArray(BrowserProtocol::chromiumExtensionId));
    // Firefox takes the add-on's id from the manifest as written, so there is nothing to derive
    // from the key.
    EXPECT_EQ(manifest.value(QStringLiteral("browser_specific_settings"))
                  .toObject()
                  .value(QStringLiteral("gecko"))
                  .toObject()
                  .value(QStringLiteral("id"))
                  .toString(),
              QLatin1String(BrowserProtocol::firefoxAddonId));
    EXPECT_TRUE(
        manifest.value(QStringLiteral("permissions")).toArray().contains(QStringLiteral("nativeMessaging")));

    // The script cannot include the C++ header, so its constants are compared as source text.
    // Changed spacing or quotes in those two lines fail the test even when the values still agree.
    const QByteArray script =
        test::readFile(QStringLiteral(STILLWICK_SOURCE_DIR "/browser-extension/background.js"));
    const QByteArray hostLine = QByteArray("const HOST_NAME = \"") + BrowserProtocol::hostName + "\";";
    const QByteArray urlLine =
        "const MAX_URL_LENGTH = " + QByteArray::number(BrowserProtocol::maxUrlLength) + ";";
    EXPECT_TRUE(script.contains(hostLine));
    EXPECT_TRUE(script.contains(urlLine));
}

TEST(NativeHostInstaller, WritesAPinnedManifestForEachBrowserFoundAndRemovesThem)
{
    // With no programs on PATH, the folders made below are what the installer has to go by.
    EmptyPath noBrowsersOnPath;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/chromium/Default")));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/BraveSoftware/Brave-Browser")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.mozilla/firefox")));
    const QString host = QStringLiteral("/opt/stillwick/bin/stillwick");

    QStringList written;
    for (const NativeHostInstaller::Outcome &outcome : NativeHostInstaller::install(host)) {
        if (outcome.result == NativeHostInstaller::Outcome::Result::written)
            written.append(outcome.browser);
        else
            EXPECT_EQ(outcome.result, NativeHostInstaller::Outcome::Result::notFound)
                << outcome.browser.toStdString();
    }
    // Lists compare in order, so this also fixes the order in which install() reports the
    // browsers.
    EXPECT_EQ(written,
              (QStringList{QStringLiteral("Chromium"), QStringLiteral("Brave"), QStringLiteral("Firefox")}));

    const QJsonObject chromium =
        readJson(config + QStringLiteral("/chromium/NativeMessagingHosts/app.stillwick.stillwick.json"));
    EXPECT_EQ(chromium.value(QStringLiteral("name")).toString(), QStringLiteral("app.stillwick.stillwick"));
    EXPECT_EQ(chromium.value(QStringLiteral("path")).toString(), host);
    EXPECT_EQ(chromium.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
    // The whole array is compared, so a second allowed origin would fail too. The slash at the end
    // belongs to the origin.
    EXPECT_EQ(chromium.value(QStringLiteral("allowed_origins")).toArray(),
              QJsonArray{QStringLiteral("chrome-extension://bbcpmkklfmnahgomhdgkbcodmonhmkeb/")});
    // Chromium names its permitted callers in allowed_origins and Firefox in allowed_extensions;
    // neither manifest may carry the other's key.
    EXPECT_FALSE(chromium.contains(QStringLiteral("allowed_extensions")));
    EXPECT_TRUE(QFile::exists(
        config +
        QStringLiteral("/BraveSoftware/Brave-Browser/NativeMessagingHosts/app.stillwick.stillwick.json")));
    EXPECT_FALSE(QFile::exists(config + QStringLiteral("/google-chrome")));

    // Firefox's manifest goes beside the "firefox" profile folder, not inside it.
    const QJsonObject firefox =
        readJson(home + QStringLiteral("/.mozilla/native-messaging-hosts/app.stillwick.stillwick.json"));
    EXPECT_EQ(firefox.value(QStringLiteral("allowed_extensions")).toArray(),
              QJsonArray{QStringLiteral("companion@stillwick.app")});
    EXPECT_FALSE(firefox.contains(QStringLiteral("allowed_origins")));
    EXPECT_EQ(firefox.value(QStringLiteral("path")).toString(), host);

    QStringList removed;
    for (const NativeHostInstaller::Outcome &outcome : NativeHostInstaller::remove()) {
        if (outcome.result == NativeHostInstaller::Outcome::Result::removed)
            removed.append(outcome.browser);
    }
    // remove() is given no host path, yet it must report the same browsers in the same order as
    // install() wrote them.
    EXPECT_EQ(removed, written);
    EXPECT_FALSE(QFile::exists(
        home + QStringLiteral("/.mozilla/native-messaging-hosts/app.stillwick.stillwick.json")));
}

TEST(NativeHostInstaller, ABrowserOnThePathCountsAsFoundAndAFailedWriteIsReported)
{
    QTemporaryDir bin;
    // Chrome is present here as a program on PATH, with an execute bit for its owner, and not as a
    // configuration folder.
    ASSERT_TRUE(test::writeFile(bin.path() + QStringLiteral("/google-chrome"), "#!/bin/sh\n"));
    QFile::setPermissions(bin.path() + QStringLiteral("/google-chrome"), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // A file where the browser's folder should be.
    ASSERT_TRUE(QDir().mkpath(config));
    // No folder can be made beneath a regular file, so the browser is found but its manifest
    // cannot be written.
    ASSERT_TRUE(test::writeFile(config + QStringLiteral("/google-chrome"), "not a folder"));
    const QList<NativeHostInstaller::Outcome> outcomes =
        NativeHostInstaller::install(QStringLiteral("/usr/bin/stillwick"));
    qputenv("PATH", savedPath);

    const auto chrome = std::find_if(outcomes.begin(), outcomes.end(),
                                     [](const auto &o) { return o.browser == QStringLiteral("Chrome"); });
    // The iterator is read below, so the test must stop here if Chrome was not reported.
    ASSERT_NE(chrome, outcomes.end());
    EXPECT_EQ(chrome->result, NativeHostInstaller::Outcome::Result::failed);
    EXPECT_FALSE(chrome->error.isEmpty());
}

TEST(BrowserProcesses, KnowsTheBrowsersByTheirExecutables)
{
    // An empty id stands for an executable that belongs to no known browser.
    struct Case {
        const char *path;
        const char *id;
    };
    // The id is often not the file name: "chrome" gives google-chrome and "vivaldi-bin" gives
    // vivaldi-stable. Linux adds " (deleted)" to the link of a program whose file was removed or
    // replaced while it runs, so that ending must not hide the browser.
    for (const Case &c :
         {Case{"/usr/lib/chromium/chromium", "chromium"}, Case{"/opt/google/chrome/chrome", "google-chrome"},
          Case{"/opt/brave.com/brave/brave", "brave-browser"},
          Case{"/opt/microsoft/msedge/msedge", "microsoft-edge"},
          Case{"/opt/vivaldi/vivaldi-bin", "vivaldi-stable"},
          Case{"/usr/lib/x86_64-linux-gnu/opera/opera", "opera"},
          Case{"/usr/lib/firefox-esr/firefox-esr", "firefox-esr"},
          Case{"/opt/firefox/firefox-bin", "firefox"},
          Case{"/usr/lib/chromium/chromium (deleted)", "chromium"}, Case{"/usr/bin/konqueror", ""},
          Case{"", ""}})
        EXPECT_EQ(BrowserProcesses::browserIdForExecutable(QString::fromLatin1(c.path)),
                  QString::fromLatin1(c.id))
            << c.path;
}

TEST(BrowserProcesses, FindsARunningBrowserInTheProcessTable)
{
    QTemporaryDir proc;
    // The link targets need not exist, since a symbolic link can be read without its target. A
    // failed ASSERT leaves the lambda but not the test.
    auto process = [&](const char *pid, const char *executable) {
        ASSERT_TRUE(QDir().mkpath(proc.path() + QStringLiteral("/") + QString::fromUtf8(pid)));
        ASSERT_TRUE(
            QFile::link(QString::fromLatin1(executable),
                        proc.path() + QStringLiteral("/") + QString::fromUtf8(pid) + QStringLiteral("/exe")));
    };
    process("100", "/usr/lib/chromium/chromium");
    process("200", "/usr/lib/firefox-esr/firefox-esr (deleted)");
    process("self", "/opt/google/chrome/chrome"); // not a process folder
    ASSERT_TRUE(
        QDir().mkpath(proc.path() + QStringLiteral("/300"))); // a process whose executable cannot be read

    EXPECT_TRUE(BrowserProcesses::isRunning(QStringLiteral("chromium"), proc.path()));
    EXPECT_TRUE(BrowserProcesses::isRunning(QStringLiteral("firefox-esr"), proc.path()));
    // Chrome appears under "self" alone, so a match here would mean that a folder without a
    // numeric name was counted as a process.
    EXPECT_FALSE(BrowserProcesses::isRunning(QStringLiteral("google-chrome"), proc.path()));
    // Process 300 has no readable executable, and an empty path maps to an empty id. An empty
    // query must not match it.
    EXPECT_FALSE(BrowserProcesses::isRunning(QStringLiteral(""), proc.path()));
    // A process table that cannot be listed counts as one with no browser in it.
    EXPECT_FALSE(
        BrowserProcesses::isRunning(QStringLiteral("chromium"), proc.path() + QStringLiteral("/missing")));
}
