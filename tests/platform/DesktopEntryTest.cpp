#include "platform/DesktopEntry.h"

#include "TestSupport.h"
#include "platform/ApplicationIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace stillwick;

TEST(DesktopEntry, ReadsTheMainGroupOnly)
{
    const QByteArray text = "# comment\n"
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Text\\sEditor\n"
                            "Name[xx]=ignored\n"
                            "Exec=\"/opt/my editor/bin/edit\" %F\n"
                            "StartupWMClass=Edit\n"
                            "NoDisplay=true\n"
                            "[Desktop Action new]\n"
                            "Name=New Window\n"
                            "Hidden=true\n";
    const auto entry = DesktopEntry::parse(text, "/x/edit.desktop", "edit");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "Text Editor");
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->startupWMClass, "Edit");
    EXPECT_TRUE(entry->noDisplay);
    EXPECT_FALSE(entry->hidden); // from the action group, which does not count
    EXPECT_FALSE(DesktopEntry::parse("Name=Loose\n", "/x/y.desktop", "y").has_value());
    EXPECT_FALSE(DesktopEntry::read("/nope/not/here.desktop", "here").has_value());
}

TEST(DesktopEntry, ListsOneSubFolderDeepWithDashedIds)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("vendor/deeper");
    test::writeFile(dir.path() + "/top.app.desktop", "[Desktop Entry]\n");
    test::writeFile(dir.path() + "/notes.txt", "");
    test::writeFile(dir.path() + "/vendor/tool.desktop", "[Desktop Entry]\n");
    test::writeFile(dir.path() + "/vendor/deeper/lost.desktop", "[Desktop Entry]\n");
    QStringList ids;
    for (const auto &found : DesktopEntry::list(dir.path()))
        ids << found.id;
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"top.app", "vendor-tool"}));
    EXPECT_TRUE(DesktopEntry::list("/nope/not/here").isEmpty());
}

TEST(DesktopEntryIndex, IdentifiesWindowsByTheRulesInOrder)
{
    QTemporaryDir dir;
    const QString program = dir.path() + "/bin/viewer";
    QDir().mkpath(dir.path() + "/bin");
    test::writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    auto entry = [](QString id, QString name, QString startupClass = {}, QString exec = {}) {
        DesktopEntry e;
        e.id = id;
        e.type = "Application";
        e.name = name;
        e.startupWMClass = startupClass;
        e.exec = exec;
        return e;
    };
    DesktopEntry hidden = entry("org.example.Hidden", "Hidden");
    hidden.hidden = true;
    const DesktopEntryIndex index({
        entry("org.gnome.TextEditor", "Text Editor"),
        entry("code", "Plain Code"),
        entry("com.visualstudio.code", "Visual Code", "Code"),
        entry("Firefox-Like", "Browser"),
        entry("viewer", "Viewer", {}, "env LANG=C " + program + " %U"),
        entry("code", "Shadowed copy"),
        hidden,
    });
    const QString executable = QFileInfo(program).canonicalFilePath();

    struct Case {
        WindowFacts facts;
        ApplicationIdentity expected;
    };
    const QList<Case> cases = {
        {{"org.gnome.TextEditor", "gnome-text-editor", "Gnome-text-editor", {}},
         {"org.gnome.TextEditor", "Text Editor"}},
        {{{}, "code", "Code", executable}, {"com.visualstudio.code", "Visual Code"}}, // StartupWMClass first
        {{{}, "navigator", "firefox-like", {}}, {"Firefox-Like", "Browser"}},         // id ignoring case
        {{{}, "v", "V", executable}, {"viewer", "Viewer"}},                           // the executable
        {{"org.example.Hidden", "x", "Xclass", {}}, {"Xclass", "Xclass"}}, // hidden entries do not count
        {{{}, "unknown", "Unknown", "/usr/bin/unknown"}, {"Unknown", "Unknown"}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(index.identify(c.facts), c.expected) << c.facts.wmClass.toStdString();
    EXPECT_EQ(index.size(), 5);
}

// Several entries may claim one window (a launcher and a hidden helper of the same program).
// The answer must not depend on the order the file system lists a folder in, and must be an
// entry the application picker offers where one matches.
TEST(DesktopEntryIndex, PrefersShownEntriesWhateverTheListingOrder)
{
    QTemporaryDir dir;
    const QString program = dir.path() + "/bin/tool";
    QDir().mkpath(dir.path() + "/bin");
    test::writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray exec = "Exec=" + program.toUtf8() + "\n";
    const QList<std::pair<QString, QByteArray>> files = {
        {"aa-helper.desktop", "NoDisplay=true\nStartupWMClass=Tool\n" + exec},
        {"ab-tool.desktop", "StartupWMClass=Tool\n" + exec},
        {"cd-tool.desktop", "StartupWMClass=Tool\n" + exec},
        {"mm-tool.desktop", "StartupWMClass=Tool\n" + exec},
        {"tool-two.desktop", "StartupWMClass=Tool\n" + exec},
        {"zz-tool.desktop", "StartupWMClass=Tool\n" + exec},
        {"Viewer.desktop", "NoDisplay=true\n"},
        {"viewer.desktop", ""},
        {"zz-viewer.desktop", "Type=Link\nStartupWMClass=Viewer\n"},
    };
    // The same entries written in two orders, into two folders.
    for (const bool reversed : {false, true}) {
        const QString folder = dir.path() + (reversed ? "/reversed" : "/forward");
        QDir().mkpath(folder);
        for (qsizetype i = 0; i < files.size(); ++i) {
            const auto &[name, body] = files.at(reversed ? files.size() - 1 - i : i);
            test::writeFile(folder + "/" + name,
                            "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\n" + body);
        }
        const DesktopEntryIndex index = DesktopEntryIndex::scan({folder});
        const QString label = reversed ? QStringLiteral("reversed") : QStringLiteral("forward");
        EXPECT_EQ(index.identify({{}, "tool", "Tool", {}}).id, "ab-tool") << label.toStdString();
        EXPECT_EQ(index.identify({{}, "x", "X", QFileInfo(program).canonicalFilePath()}).id, "ab-tool")
            << label.toStdString();
        EXPECT_EQ(index.identify({{}, "viewer", "Viewer", {}}).id, "viewer") << label.toStdString();
    }
}

TEST(DesktopEntry, ResolvesTheProgramOfAnExecLine)
{
    EXPECT_EQ(DesktopEntry::resolveExecutable("sh -c true"), QFileInfo("/bin/sh").canonicalFilePath());
    EXPECT_TRUE(DesktopEntry::resolveExecutable("no-such-program-here %u").isEmpty());
    EXPECT_TRUE(DesktopEntry::resolveExecutable("").isEmpty());
}
