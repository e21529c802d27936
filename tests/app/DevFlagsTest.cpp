#include "app/DevFlags.h"

#include <gtest/gtest.h>

namespace stillwick {
namespace {

using P = DevFlags::Probe;

QStringList launch(std::initializer_list<const char *> arguments)
{
    QStringList list{QStringLiteral("/usr/bin/stillwick")};
    for (const char *argument : arguments)
        list.append(QString::fromLatin1(argument));
    return list;
}

TEST(DevFlags, TheFirstProbeInOrderWinsAndAValueNeedsSomethingAfterIt)
{
    struct Case {
        QStringList arguments;
        std::optional<DevFlags::Match> expected;
    };
    const QList<Case> cases{
        {launch({}), std::nullopt},
        {launch({"--verbose"}), std::nullopt},
        {launch({"--diagnostics", "--demo-block"}), DevFlags::Match{P::diagnostics, {}}},
        {launch({"--demo-site-block", "example.com", "--demo-block", "org.gnome.TextEditor"}),
         DevFlags::Match{P::demoBlock, QStringLiteral("org.gnome.TextEditor")}},
        {launch({"--demo-site-block", "example.com"}),
         DevFlags::Match{P::demoSiteBlock, QStringLiteral("example.com")}},
        // The value is whatever follows, even another flag.
        {launch({"--demo-block", "--diagnostics"}),
         DevFlags::Match{P::demoBlock, QStringLiteral("--diagnostics")}},
        {launch({"--demo-site", "--window-check"}), DevFlags::Match{P::demoSite, {}}},
        {launch({"--window-check", "--auth-listener"}), DevFlags::Match{P::authListener, {}}},
        {launch({"--demo-overlay", ""}), DevFlags::Match{P::demoOverlay, QString()}},
        {launch({"--demo-overlay"}), std::nullopt},
        // Only the first occurrence counts.
        {launch({"--demo-overlay", "break", "--demo-overlay", "end"}),
         DevFlags::Match{P::demoOverlay, QStringLiteral("break")}},
        {launch({"--demo-block", "a", "--demo-block"}), DevFlags::Match{P::demoBlock, QStringLiteral("a")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DevFlags::match(c.arguments), c.expected)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
    // The program's own path is not an argument.
    EXPECT_EQ(DevFlags::match({QStringLiteral("--diagnostics")}), std::nullopt);
}

TEST(DevFlags, TheLinksAreWhatIsNeitherAnOptionNorAProbesValue)
{
    const QString link = QStringLiteral("stillwick://focus?v=1&taskId=t1");
    const QList<std::pair<QStringList, QStringList>> cases{
        {launch({}), {}},
        {launch({"stillwick://open"}), {QStringLiteral("stillwick://open")}},
        {launch({"--demo-block", "org.gnome.TextEditor", "stillwick://focus?v=1&taskId=t1"}), {link}},
        {launch({"stillwick://focus?v=1&taskId=t1", "--demo-overlay", "end"}), {link}},
        {launch({"--demo-site-block", "example.com", "--diagnostics"}), {}},
        {launch({"--window-check", "stillwick://focus?v=1&taskId=t1"}), {link}},
        // A value-taking option at the end has no value to skip.
        {launch({"stillwick://open", "--demo-block"}), {QStringLiteral("stillwick://open")}},
    };
    for (const auto &[arguments, expected] : cases)
        EXPECT_EQ(DevFlags::links(arguments), expected) << arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(DevFlags, TheStatusLineOfTheSiteBlockProbe)
{
    EXPECT_EQ(DevFlags::statusLine(std::nullopt, std::nullopt, {}),
              QStringLiteral("front=- watching=- sites=[]"));
    EXPECT_EQ(DevFlags::statusLine(QStringLiteral("chromium"), QStringLiteral("Chromium"),
                                   {QStringLiteral("example.com"), QStringLiteral("news.example")}),
              QStringLiteral("front=chromium watching=Chromium sites=[\"example.com\", \"news.example\"]"));
}

TEST(DevFlags, TheCallbackLineNamesWhatCameButNeverTheSecrets)
{
    const QString state = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString token = QStringLiteral("AMf-secret-refresh-token");
    const QString line = DevFlags::callbackLine(state, token, QStringLiteral("ada@example.com"));
    EXPECT_EQ(line, QStringLiteral("callback state=well-formed token=well-formed email=ada@example.com"));
    EXPECT_FALSE(line.contains(token.left(6)));
    EXPECT_EQ(DevFlags::callbackLine(QStringLiteral("not hex"), QStringLiteral("two words"), std::nullopt),
              QStringLiteral("callback state=malformed token=malformed email=-"));
    EXPECT_EQ(DevFlags::callbackLine(QString(), QString(), QString()),
              QStringLiteral("callback state=missing token=missing email=-"));
}

} // namespace
} // namespace stillwick
