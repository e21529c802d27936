/*
 * Writes and deletes the manifests that let browsers start the native-messaging host. targets() is
 * the one table of browsers and folders, and both install() and remove() walk it, collecting an
 * outcome for each entry instead of stopping at a failure. runCommand() picks one of the two,
 * prints the outcomes and folds them into an exit status.
 */
#include "NativeHostInstaller.h"

#include "platform/AtomicFile.h"
#include "platform/linux/BrowserProtocol.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <cstdio>

namespace stillwick {
namespace {

const char *const description = "Stillwick: closes the tabs of websites that your focus mode blocks";

// Browsers look a host up by name, so the file name has to match the manifest's "name" field; both
// come from the same constant.
QString manifestPath(const NativeHostInstaller::Target &target)
{
    return target.manifestFolder + QLatin1Char('/') + QLatin1String(BrowserProtocol::hostName) +
           QStringLiteral(".json");
}

// Either sign is enough: the profile folder finds a browser that has run but is not on PATH, and
// the commands find one that is installed but has never been started.
bool isInstalled(const NativeHostInstaller::Target &target)
{
    if (QDir(target.profileFolder).exists())
        return true;
    for (const QString &command : target.commands) {
        if (!QStandardPaths::findExecutable(command).isEmpty())
            return true;
    }
    return false;
}

// Converts to the local 8-bit encoding for the terminal; puts() adds the line break.
void print(const QString &line)
{
    std::puts(qPrintable(line));
}

} // namespace

QList<NativeHostInstaller::Target> NativeHostInstaller::targets()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // With the usual ~/.config, the folder "google-chrome" gives the profile
    // ~/.config/google-chrome and the manifest folder
    // ~/.config/google-chrome/NativeMessagingHosts.
    auto chromiumFamily = [&config](const QString &browser, const QString &folder,
                                    const QStringList &commands) {
        const QString profile = config + QLatin1Char('/') + folder;
        return Target{browser, profile, profile + QStringLiteral("/NativeMessagingHosts"), commands, false};
    };
    // Firefox's folders are built from the home folder, so XDG_CONFIG_HOME does not move them.
    const QString mozilla = QDir::homePath() + QStringLiteral("/.mozilla");
    return {
        chromiumFamily(QStringLiteral("Chromium"), QStringLiteral("chromium"),
                       {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}),
        chromiumFamily(QStringLiteral("Chrome"), QStringLiteral("google-chrome"),
                       {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable")}),
        chromiumFamily(QStringLiteral("Brave"), QStringLiteral("BraveSoftware/Brave-Browser"),
                       {QStringLiteral("brave-browser"), QStringLiteral("brave")}),
        chromiumFamily(QStringLiteral("Edge"), QStringLiteral("microsoft-edge"),
                       {QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable")}),
        chromiumFamily(QStringLiteral("Vivaldi"), QStringLiteral("vivaldi"),
                       {QStringLiteral("vivaldi"), QStringLiteral("vivaldi-stable")}),
        chromiumFamily(QStringLiteral("Opera"), QStringLiteral("opera"), {QStringLiteral("opera")}),
        Target{QStringLiteral("Firefox"),
               mozilla,
               mozilla + QStringLiteral("/native-messaging-hosts"),
               {QStringLiteral("firefox"), QStringLiteral("firefox-esr")},
               true},
    };
}

QJsonObject NativeHostInstaller::manifest(const Target &target, const QString &hostPath)
{
    // hostPath goes in unchanged. Browsers on Linux require an absolute path here, so the caller
    // has to pass one.
    QJsonObject manifest{
        {QStringLiteral("name"), QLatin1String(BrowserProtocol::hostName)},
        {QStringLiteral("description"), QLatin1String(description)},
        {QStringLiteral("path"), hostPath},
        {QStringLiteral("type"), QStringLiteral("stdio")},
    };
    // The two families use different keys: Firefox matches an add-on id, Chromium browsers match
    // the origin of the extension.
    if (target.firefox)
        manifest.insert(QStringLiteral("allowed_extensions"),
                        QJsonArray{QLatin1String(BrowserProtocol::firefoxAddonId)});
    else
        manifest.insert(QStringLiteral("allowed_origins"), QJsonArray{BrowserProtocol::chromiumOrigin()});
    return manifest;
}

QList<NativeHostInstaller::Outcome> NativeHostInstaller::install(const QString &hostPath)
{
    QList<Outcome> outcomes;
    for (const Target &target : targets()) {
        // Starts as notFound, which stays the answer for a browser that is not installed; no
        // folder or file is created for it.
        Outcome outcome{target.browser, manifestPath(target), Outcome::Result::notFound, {}};
        if (isInstalled(target)) {
            const QByteArray text = QJsonDocument(manifest(target, hostPath)).toJson(QJsonDocument::Indented);
            // mkpath() succeeds when the folder is already there and creates missing parents, so a
            // browser found only on PATH gets its profile folder here too.
            if (!QDir().mkpath(target.manifestFolder)) {
                outcome.result = Outcome::Result::failed;
                outcome.error = QStringLiteral("cannot create %1").arg(target.manifestFolder);
            } else if (const Result<void> written = writeFileAtomically(outcome.path, text);
                       written.hasError()) {
                outcome.result = Outcome::Result::failed;
                outcome.error = written.error().message;
            } else {
                // An earlier manifest at this path has been replaced, so installing again after
                // the binary has moved updates the path.
                outcome.result = Outcome::Result::written;
            }
        }
        outcomes.append(outcome);
    }
    return outcomes;
}

// Does not ask whether the browser is installed, so a manifest left behind by an uninstalled
// browser is removed as well. The folders stay.
QList<NativeHostInstaller::Outcome> NativeHostInstaller::remove()
{
    QList<Outcome> outcomes;
    for (const Target &target : targets()) {
        Outcome outcome{target.browser, manifestPath(target), Outcome::Result::notFound, {}};
        QFile file(outcome.path);
        if (file.exists()) {
            if (file.remove()) {
                outcome.result = Outcome::Result::removed;
            } else {
                outcome.result = Outcome::Result::failed;
                outcome.error = file.errorString();
            }
        }
        outcomes.append(outcome);
    }
    return outcomes;
}

int NativeHostInstaller::runCommand(const QString &command, const QString &hostPath)
{
    // Any other command leads to removal, so the caller must pass one of the two documented
    // commands.
    const bool installing = command == QLatin1String("--install-browser-hosts");
    const QList<Outcome> outcomes = installing ? install(hostPath) : remove();
    // One failure makes the exit status 1 and later successes do not reset it.
    int status = 0;
    bool any = false;
    for (const Outcome &outcome : outcomes) {
        switch (outcome.result) {
        case Outcome::Result::written:
            print(QStringLiteral("%1: installed %2").arg(outcome.browser, outcome.path));
            any = true;
            break;
        case Outcome::Result::removed:
            print(QStringLiteral("%1: removed %2").arg(outcome.browser, outcome.path));
            any = true;
            break;
        case Outcome::Result::notFound:
            print(installing ? QStringLiteral("%1: not found, skipped").arg(outcome.browser)
                             : QStringLiteral("%1: nothing to remove").arg(outcome.browser));
            break;
        case Outcome::Result::failed:
            print(QStringLiteral("%1: failed: %2").arg(outcome.browser, outcome.error));
            status = 1;
            break;
        }
    }
    // With one browser written and another failed, this hint is still printed and the status is 1.
    // The "no supported browser" line needs status 0, because a failure means that a browser was
    // found.
    if (installing && any)
        print(QStringLiteral("Now add the Stillwick extension to each of these browsers (see the README)."));
    else if (installing && status == 0)
        print(QStringLiteral("No supported browser was found."));
    return status;
}

} // namespace stillwick
