// A launch's arguments: the app's options and the toolkit's are told apart from the links and
// from an unknown option; --self-check, then --help, is answered whatever else stands there; the
// options the README names are the ones --help lists.
#include "app/CommandLine.h"

#include "TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

using C = CommandLine::Command;
using P = DevFlags::Probe;

QStringList launch(std::initializer_list<const char *> arguments)
{
    QStringList list{QStringLiteral("/usr/bin/stillwick")};
    for (const char *argument : arguments)
        list.append(QString::fromUtf8(argument));
    return list;
}

CommandLine expect(C command, std::optional<DevFlags::Match> probe = std::nullopt, QStringList links = {},
                   std::optional<QString> unknown = std::nullopt)
{
    return CommandLine{command, std::move(probe), std::move(links), std::move(unknown)};
}

TEST(CommandLine, TellsTheOptionsTheLinksAndAnUnknownOptionApart)
{
    const QString focus = QStringLiteral("stillwick://focus?v=1&taskId=t1");
    const QString open = QStringLiteral("stillwick://open");
    const DevFlags::Match block{P::demoBlock, QStringLiteral("org.gnome.TextEditor")};
    const QList<std::pair<QStringList, CommandLine>> cases{
        {launch({}), expect(C::run)},
        {launch({"stillwick://open"}), expect(C::run, std::nullopt, {open})},
        // --help wins wherever it stands, over an unknown option too.
        {launch({"--diagnostics", "--help"}), expect(C::help)},
        {launch({"--frobnicate", "--help"}),
         expect(C::help, std::nullopt, {}, QStringLiteral("--frobnicate"))},
        {launch({"--frobnicate"}), expect(C::run, std::nullopt, {}, QStringLiteral("--frobnicate"))},
        {launch({"-h", "--verbose"}), expect(C::run, std::nullopt, {}, QStringLiteral("-h"))},
        // The self-check wins over everything beside it, --help and an unknown option too.
        {launch({"--self-check", "--install-browser-hosts"}), expect(C::selfCheck)},
        {launch({"--help", "--demo-overlay", "break", "--self-check"}), expect(C::selfCheck)},
        {launch({"--self-check", "--anything"}),
         expect(C::selfCheck, std::nullopt, {}, QStringLiteral("--anything"))},
        {launch({"--remove-browser-hosts", "--install-browser-hosts"}), expect(C::removeBrowserHosts)},
        {launch({"--install-browser-hosts"}), expect(C::installBrowserHosts)},
        // A probe's value is whatever follows, never an unknown option nor a link.
        {launch({"--demo-block", "org.gnome.TextEditor", "stillwick://focus?v=1&taskId=t1"}),
         expect(C::run, block, {focus})},
        {launch({"--demo-block", "--frobnicate"}),
         expect(C::run, DevFlags::Match{P::demoBlock, QStringLiteral("--frobnicate")})},
        {launch({"stillwick://focus?v=1&taskId=t1", "--demo-overlay", "end"}),
         expect(C::run, DevFlags::Match{P::demoOverlay, QStringLiteral("end")}, {focus})},
        {launch({"--demo-site-block", "example.com", "--diagnostics"}),
         expect(C::run, DevFlags::Match{P::demoSiteBlock, QStringLiteral("example.com")})},
        {launch({"--window-check", "stillwick://focus?v=1&taskId=t1"}),
         expect(C::run, DevFlags::Match{P::windowCheck, {}}, {focus})},
        // A value-taking option at the end has no value to skip, and no probe runs.
        {launch({"stillwick://open", "--demo-block"}), expect(C::run, std::nullopt, {open})},
        // The toolkit's options and their values, as the desktop's session restore passes them.
        {launch({"-session", "10d2c4e5f6", "stillwick://open", "-platform", "xcb", "--reverse"}),
         expect(C::run, std::nullopt, {open})},
        {launch({"-style=Fusion", "--stylesheet", "a.qss", "-qmljsdebugger=port:1234"}), expect(C::run)},
        {launch({"-", "stillwick://open"}), expect(C::run, std::nullopt, {open}, QStringLiteral("-"))},
    };
    for (const auto &[arguments, expected] : cases) {
        const CommandLine parsed = CommandLine::parse(arguments);
        const std::string shown = arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(parsed.command, expected.command) << shown;
        EXPECT_EQ(parsed.probe, expected.probe) << shown;
        EXPECT_EQ(parsed.links, expected.links) << shown;
        EXPECT_EQ(parsed.unknownOption, expected.unknownOption) << shown;
    }
    EXPECT_EQ(
        CommandLine::unknownOptionText(QStringLiteral("--frobnicate")),
        QStringLiteral("stillwick: unknown option --frobnicate (stillwick --help lists the options)\n"));
}

TEST(CommandLine, TheHelpListsEveryOptionTheReadmeNamesAndEachIsKnown)
{
    const QString readme =
        QString::fromUtf8(test::readFile(QStringLiteral(STILLWICK_SOURCE_DIR "/README.md")));
    ASSERT_FALSE(readme.isEmpty());
    // "stillwick --option" anywhere; in the section on diagnostics and probes, every option in
    // backquotes (elsewhere those are other programs' options).
    const QString probes = readme.section(QStringLiteral("\n## Checking your machine"), 1, 1)
                               .section(QStringLiteral("\n## "), 0, 0);
    ASSERT_FALSE(probes.isEmpty());
    QStringList named;
    const auto collect = [&](const QString &text, const QString &pattern) {
        for (auto it = QRegularExpression(pattern).globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!named.contains(name))
                named.append(name);
        }
    };
    collect(readme, QStringLiteral("stillwick (--[a-z-]+)"));
    collect(probes, QStringLiteral("`(--[a-z-]+)[ `]"));
    for (const char *expected : {"--help", "--self-check", "--diagnostics", "--install-browser-hosts",
                                 "--remove-browser-hosts", "--demo-block", "--demo-site-block", "--demo-site",
                                 "--window-check", "--demo-overlay", "--auth-listener"})
        EXPECT_TRUE(named.contains(QString::fromUtf8(expected))) << "the README names " << expected;
    const QString help = CommandLine::helpText();
    for (const QString &name : std::as_const(named)) {
        EXPECT_TRUE(help.contains(QStringLiteral("  ") + name + QLatin1Char(' '))) << name.toStdString();
        EXPECT_EQ(
            CommandLine::parse({QStringLiteral("stillwick"), name, QStringLiteral("value")}).unknownOption,
            std::nullopt)
            << name.toStdString();
    }
}

} // namespace
} // namespace stillwick
