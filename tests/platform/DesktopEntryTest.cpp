/*
 * These tests cover reading desktop entry files and using them to tell which application a window
 * belongs to. Entry text is parsed into plain records, a folder is listed into ids, and an index
 * built from records or from folders matches the facts of a window against them. Several entries
 * can fit one window, so much of the checking is about precedence: which kind of match comes
 * first, and which entry wins among equals. Files are written to temporary folders, including a
 * small executable where a match goes by program.
 */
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
    // The doubled backslash puts \s in the file, which the format reads as a space. The localized
    // name comes after the plain one and must not replace it, and the second group repeats Name
    // and adds Hidden to show that neither leaks into the entry.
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
    const auto entry = DesktopEntry::parse(text, QStringLiteral("/x/edit.desktop"), QStringLiteral("edit"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, QStringLiteral("Text Editor"));
    EXPECT_EQ(entry->type, QStringLiteral("Application"));
    EXPECT_EQ(entry->startupWMClass, QStringLiteral("Edit"));
    EXPECT_TRUE(entry->noDisplay);
    EXPECT_FALSE(entry->hidden); // from the action group, which does not count
    // Keys without a group header make no entry at all, and neither does a file that does not
    // exist.
    EXPECT_FALSE(
        DesktopEntry::parse("Name=Loose\n", QStringLiteral("/x/y.desktop"), QStringLiteral("y")).has_value());
    EXPECT_FALSE(
        DesktopEntry::read(QStringLiteral("/nope/not/here.desktop"), QStringLiteral("here")).has_value());
}

TEST(DesktopEntry, ListsOneSubFolderDeepWithDashedIds)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("vendor/deeper"));
    test::writeFile(dir.path() + QStringLiteral("/top.app.desktop"), "[Desktop Entry]\n");
    test::writeFile(dir.path() + QStringLiteral("/notes.txt"), "");
    test::writeFile(dir.path() + QStringLiteral("/vendor/tool.desktop"), "[Desktop Entry]\n");
    test::writeFile(dir.path() + QStringLiteral("/vendor/deeper/lost.desktop"), "[Desktop Entry]\n");
    QStringList ids;
    // The order of a folder listing is not fixed, so the ids are collected and sorted before they
    // are compared.
    for (const auto &found : DesktopEntry::list(dir.path()))
        ids << found.id;
    ids.sort();
    // An id is the file name without its last ending, so top.app keeps its dot, and a sub-folder
    // is joined on with a dash. The text file is skipped, and lost.desktop lies two folders down,
    // one too deep.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("top.app"), QStringLiteral("vendor-tool")}));
    EXPECT_TRUE(DesktopEntry::list(QStringLiteral("/nope/not/here")).isEmpty());
}

TEST(DesktopEntryIndex, IdentifiesWindowsByTheRulesInOrder)
{
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/bin/viewer");
    QDir().mkpath(dir.path() + QStringLiteral("/bin"));
    test::writeFile(program, "#!/bin/sh\n");
    // The file has to be executable to count as a program when an Exec line is resolved.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    // Builds an entry in memory with just the fields that matching uses, so the index is tested
    // here without parsing files.
    auto entry = [](QString id, QString name, QString startupClass = {}, QString exec = {}) {
        DesktopEntry e;
        e.id = id;
        e.type = QStringLiteral("Application");
        e.name = name;
        e.startupWMClass = startupClass;
        e.exec = exec;
        return e;
    };
    DesktopEntry hidden = entry(QStringLiteral("org.example.Hidden"), QStringLiteral("Hidden"));
    hidden.hidden = true;
    // The order matters for the two entries with the id code: the first one stands and the later
    // copy is shadowed. The viewer's Exec line starts with env and an assignment, which have to be
    // skipped to reach its program.
    const DesktopEntryIndex index({
        entry(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")),
        entry(QStringLiteral("code"), QStringLiteral("Plain Code")),
        entry(QStringLiteral("com.visualstudio.code"), QStringLiteral("Visual Code"), QStringLiteral("Code")),
        entry(QStringLiteral("Firefox-Like"), QStringLiteral("Browser")),
        entry(QStringLiteral("viewer"), QStringLiteral("Viewer"), {},
              QStringLiteral("env LANG=C ") + program + QStringLiteral(" %U")),
        entry(QStringLiteral("code"), QStringLiteral("Shadowed copy")),
        hidden,
    });
    // Links in the path are resolved, since the temporary folder may itself be reached through one
    // and the comparison is between resolved paths.
    const QString executable = QFileInfo(program).canonicalFilePath();

    struct Case {
        WindowFacts facts;
        ApplicationIdentity expected;
    };
    // The cases fit more than one rule on purpose. The second window could match the entry code by
    // id and the viewer by its executable, yet StartupWMClass decides. When no entry fits, the
    // window's class serves as both id and name, and a window without facts gives an empty
    // identity.
    const QList<Case> cases = {
        {{QStringLiteral("org.gnome.TextEditor"),
          QStringLiteral("gnome-text-editor"),
          QStringLiteral("Gnome-text-editor"),
          {}},
         {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")}},
        {{{}, QStringLiteral("code"), QStringLiteral("Code"), executable},
         {QStringLiteral("com.visualstudio.code"), QStringLiteral("Visual Code")}}, // StartupWMClass first
        {{{}, QStringLiteral("navigator"), QStringLiteral("firefox-like"), {}},
         {QStringLiteral("Firefox-Like"), QStringLiteral("Browser")}}, // id ignoring case
        {{{}, QStringLiteral("v"), QStringLiteral("V"), executable},
         {QStringLiteral("viewer"), QStringLiteral("Viewer")}}, // the executable
        {{QStringLiteral("org.example.Hidden"), QStringLiteral("x"), QStringLiteral("Xclass"), {}},
         {QStringLiteral("Xclass"), QStringLiteral("Xclass")}}, // hidden entries do not count
        {{{}, QStringLiteral("unknown"), QStringLiteral("Unknown"), QStringLiteral("/usr/bin/unknown")},
         {QStringLiteral("Unknown"), QStringLiteral("Unknown")}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(index.identify(c.facts), c.expected) << c.facts.wmClass.toStdString();
    // Seven entries went in; the shadowed copy and the hidden one are not kept.
    EXPECT_EQ(index.size(), 5);
}

// Several entries may claim one window (a launcher and a hidden helper of the same program).
// The answer must not depend on the order the file system lists a folder in, and must be an
// entry the application picker offers where one matches.
TEST(DesktopEntryIndex, PrefersShownEntriesWhateverTheListingOrder)
{
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/bin/tool");
    QDir().mkpath(dir.path() + QStringLiteral("/bin"));
    test::writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray exec = "Exec=" + program.toUtf8() + "\n";
    // For the tool, aa-helper comes first by name but is not shown, so ab-tool, the first shown
    // one, must win. For the viewer, two ids differ only in case, and the one spelled like the
    // window's class is not shown. The last file claims that class too, but its second Type line
    // makes it a link and not an application.
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("aa-helper.desktop"), "NoDisplay=true\nStartupWMClass=Tool\n" + exec},
        {QStringLiteral("ab-tool.desktop"), "StartupWMClass=Tool\n" + exec},
        {QStringLiteral("cd-tool.desktop"), "StartupWMClass=Tool\n" + exec},
        {QStringLiteral("mm-tool.desktop"), "StartupWMClass=Tool\n" + exec},
        {QStringLiteral("tool-two.desktop"), "StartupWMClass=Tool\n" + exec},
        {QStringLiteral("zz-tool.desktop"), "StartupWMClass=Tool\n" + exec},
        {QStringLiteral("Viewer.desktop"), "NoDisplay=true\n"},
        {QStringLiteral("viewer.desktop"), ""},
        {QStringLiteral("zz-viewer.desktop"), "Type=Link\nStartupWMClass=Viewer\n"},
    };
    // The same entries written in two orders, into two folders.
    for (const bool reversed : {false, true}) {
        const QString folder =
            dir.path() + (reversed ? QStringLiteral("/reversed") : QStringLiteral("/forward"));
        QDir().mkpath(folder);
        for (qsizetype i = 0; i < files.size(); ++i) {
            // For the reversed folder the index runs from the last file to the first, so the two
            // folders differ in the order their files were created.
            const auto &[name, body] = files.at(reversed ? files.size() - 1 - i : i);
            test::writeFile(folder + QStringLiteral("/") + name,
                            "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\n" + body);
        }
        // Reads the folder from disk, so duplicates and precedence are settled from whatever order
        // the listing gives.
        const DesktopEntryIndex index = DesktopEntryIndex::scan({folder});
        const QString label = reversed ? QStringLiteral("reversed") : QStringLiteral("forward");
        EXPECT_EQ(index.identify({{}, QStringLiteral("tool"), QStringLiteral("Tool"), {}}).id,
                  QStringLiteral("ab-tool"))
            << label.toStdString();
        // No entry claims the class X, so the executable decides. Six entries share that program,
        // and the same preference for shown entries has to pick ab-tool again.
        EXPECT_EQ(
            index
                .identify(
                    {{}, QStringLiteral("x"), QStringLiteral("X"), QFileInfo(program).canonicalFilePath()})
                .id,
            QStringLiteral("ab-tool"))
            << label.toStdString();
        // The lower-case entry wins although the window's class is spelled like the other one,
        // because being shown counts for more than matching case.
        EXPECT_EQ(index.identify({{}, QStringLiteral("viewer"), QStringLiteral("Viewer"), {}}).id,
                  QStringLiteral("viewer"))
            << label.toStdString();
    }
}

TEST(DesktopEntry, ResolvesTheProgramOfAnExecLine)
{
    // A bare program name is looked up on the search path and its arguments are dropped. The
    // result has its links resolved, so the expected path is resolved as well: /bin/sh is often a
    // link to another shell.
    EXPECT_EQ(DesktopEntry::resolveExecutable(QStringLiteral("sh -c true")),
              QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath());
    // A program that cannot be found gives an empty path and not the name as written, so it cannot
    // match a window's executable by accident.
    EXPECT_TRUE(DesktopEntry::resolveExecutable(QStringLiteral("no-such-program-here %u")).isEmpty());
    EXPECT_TRUE(DesktopEntry::resolveExecutable(QStringLiteral("")).isEmpty());
}
