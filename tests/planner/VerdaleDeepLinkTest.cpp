/*
 * Checks how VerdaleDeepLink::parse turns a stillwick URL into an open or a focus link, or refuses
 * it. The tests separate two outcomes: a fault in the scheme, action, version or task id refuses
 * the whole link, while an unusable optional value is dropped and the link survives. Two helpers
 * feed text through QUrl, one returning the link and the other only its focus part.
 */
#include "planner/VerdaleDeepLink.h"

#include <gtest/gtest.h>

using namespace stillwick;

namespace {

std::optional<VerdaleDeepLink> parse(const QString &text)
{
    return VerdaleDeepLink::parse(QUrl(text));
}

// Gives nullopt both for a refused link and for one that parses but is not a focus link, so tests
// of refusal itself call parse. The focus is copied out because link ends with this function.
std::optional<VerdaleDeepLink::Focus> focusOf(const QString &text)
{
    const auto link = parse(text);
    if (!link || !link->asFocus())
        return std::nullopt;
    return *link->asFocus();
}

} // namespace

TEST(VerdaleDeepLink, ReadsAFullFocusLink)
{
    const auto focus = focusOf(QStringLiteral(
        "stillwick://focus?v=1&taskId=task-1&masterId=master-1&categoryId=study&weekId=2026-W34&dayId=sat"
        "&minutes=45&title=read%20chapter%203&uid=uid-1"));
    ASSERT_TRUE(focus);
    EXPECT_EQ(*focus, (VerdaleDeepLink::Focus{QStringLiteral("task-1"), QStringLiteral("master-1"),
                                              QStringLiteral("study"), QStringLiteral("2026-W34"),
                                              QStringLiteral("sat"), 45, QStringLiteral("read chapter 3"),
                                              QStringLiteral("uid-1")}));
}

TEST(VerdaleDeepLink, AcceptsAndRefusesByTheGrammar)
{
    struct Case {
        const char *text;
        bool parses;
    };
    // Scheme and action ignore case, but query names do not: TaskId is not taskId. With three
    // slashes the host is empty and the action comes from the path. A version above 1 is refused,
    // while a missing, zero or non-numeric one is accepted.
    const Case cases[] = {
        {"stillwick://open?v=1", true},
        {"stillwick://open", true},
        {"STILLWICK://OPEN", true},
        {"stillwick:///focus/?taskId=t", true},
        {"stillwick://focus?v=1", false},
        {"stillwick://focus?v=99&taskId=t", false},
        {"stillwick://open?v=2", false},
        {"verdale://focus?taskId=t", false},
        {"stillwick://launch?taskId=t", false},
        {"stillwick://focus?TaskId=t", false},
        {"stillwick://focus?v=1&taskId=t", true},
        {"stillwick://focus?v=0&taskId=t", true},
        {"stillwick://focus?v=one&taskId=t", true},
        {"stillwick://focus?taskId=%20%20", false},
        {"stillwick://focus?taskId=&taskId=t", false}, // only the first occurrence counts
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse(QString::fromLatin1(c.text)).has_value(), c.parses) << c.text;
    EXPECT_EQ(parse(QStringLiteral("stillwick://open?v=1")), VerdaleDeepLink::open());
    EXPECT_TRUE(parse(QStringLiteral("STILLWICK://FOCUS?taskId=t"))->asFocus());
}

TEST(VerdaleDeepLink, ClampsMinutesAndDropsOnlyUnreadableOnes)
{
    // Whole numbers are held to 1 through 240 after decoding and trimming, so %2B30 is "+30" and
    // gives 30. A number too large to read is dropped, not clamped to 240.
    const QList<QPair<QString, std::optional<int>>> cases = {
        {QStringLiteral("0"), 1},
        {QStringLiteral("500"), 240},
        {QStringLiteral("%2B30"), 30},
        {QStringLiteral("-5"), 1},
        {QStringLiteral("1.5"), std::nullopt},
        {QStringLiteral("30min"), std::nullopt},
        {QStringLiteral("%2045%20"), 45},
        {QStringLiteral("99999999999999999999"), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto focus = focusOf(QStringLiteral("stillwick://focus?taskId=t&minutes=") + c.first);
        // An unreadable length must cost only the length, so the link has to survive in each case.
        ASSERT_TRUE(focus) << qPrintable(c.first);
        EXPECT_EQ(focus->minutes, c.second) << qPrintable(c.first);
    }
}

TEST(VerdaleDeepLink, LimitsValuesTo200CharactersAsThePersonSeesThem)
{
    const QString x200(200, QLatin1Char('x'));
    const QString x201(201, QLatin1Char('x'));
    EXPECT_TRUE(focusOf(QStringLiteral("stillwick://focus?taskId=") + x200));
    // The same excess length has different effects: taskId is required, so the link fails, whereas
    // an overlong title is only left out.
    EXPECT_FALSE(parse(QStringLiteral("stillwick://focus?taskId=") + x201));
    const auto dropped = focusOf(QStringLiteral("stillwick://focus?taskId=t&title=") + x201);
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(dropped->title);
    // 200 flags are 400 code points but 200 characters on screen.
    QString flags;
    // Each flag takes four UTF-16 units, so the string's size() is 800. A limit based on size()
    // would drop this title.
    for (int i = 0; i < 200; ++i)
        flags += QStringLiteral("\U0001F1EB\U0001F1F7");
    const auto wide = focusOf(QStringLiteral("stillwick://focus?taskId=t&title=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(flags)));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->title, flags);
}

TEST(VerdaleDeepLink, TrimsValuesAndKeepsPlusSigns)
{
    // A plus sign stays a plus instead of becoming a space as in form encoding. The uid is a lone
    // newline, which trims to nothing and so counts as absent.
    const auto focus = focusOf(QStringLiteral("stillwick://focus?taskId=%20t-1%20&title=a+b&uid=%0A"));
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->taskID, QStringLiteral("t-1"));
    EXPECT_EQ(focus->title, QStringLiteral("a+b"));
    EXPECT_FALSE(focus->uid);
}
