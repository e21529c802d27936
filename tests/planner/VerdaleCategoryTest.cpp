/*
 * Checks how planner categories get their names, colours and order from three sources: the
 * built-in list, the account's own entries and bare ids seen on tasks. humanize() turns an id into
 * words, and resolve() and catalogue() give an id that neither list knows such a name and the grey
 * #64748b. Built-ins win over account entries with the same id. The functions are called on
 * literal input and the tests share no state, so their order does not matter.
 */
#include "planner/VerdaleCategory.h"

#include <gtest/gtest.h>

using namespace stillwick;

TEST(VerdaleCategory, HumanizesIdsIntoWords)
{
    // Underscores and hyphens separate words and a run of them counts once, so "a__b" becomes "A
    // B". Only the first letter of a word is raised, which leaves "DEEP" as it is. An id without
    // any word comes back unchanged. Upper-casing can lengthen the text: the sharp s becomes "SS".
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("deep_work_block"), QStringLiteral("Deep Work Block")},
        {QStringLiteral("my-cat"), QStringLiteral("My Cat")},
        {QStringLiteral("a__b"), QStringLiteral("A B")},
        {QStringLiteral("DEEP_work"), QStringLiteral("DEEP Work")},
        {QStringLiteral("___"), QStringLiteral("___")},
        {QString(), QString()},
        {QStringLiteral("\u00dfauna"), QStringLiteral("SSauna")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VerdaleCategory::humanize(c.first), c.second) << qPrintable(c.first);
}

TEST(VerdaleCategory, ResolvesBuiltInsFirstThenTheAccountsThenAFallback)
{
    // The first entry reuses a built-in id on purpose; its name "Nope" must not appear.
    const QList<VerdaleCategory> custom = {
        {QStringLiteral("work"), QStringLiteral("Nope"), std::nullopt},
        {QStringLiteral("c1"), QStringLiteral("Thesis"), QStringLiteral("#123456")}};
    EXPECT_EQ(VerdaleCategory::resolve(QStringLiteral("work"), custom)->name, QStringLiteral("Work"));
    EXPECT_EQ(VerdaleCategory::resolve(QStringLiteral("c1"), custom)->name, QStringLiteral("Thesis"));
    const auto fallback = VerdaleCategory::resolve(QStringLiteral(" odd one"), custom);
    ASSERT_TRUE(fallback);
    // The fallback keeps the id exactly as given, leading blank included, and tidies only the
    // name.
    EXPECT_EQ(fallback->id, QStringLiteral(" odd one"));
    EXPECT_EQ(fallback->name, QStringLiteral("Odd One"));
    EXPECT_EQ(fallback->colorHex, QStringLiteral("#64748b"));
    EXPECT_FALSE(VerdaleCategory::resolve(std::nullopt, custom));
    EXPECT_FALSE(VerdaleCategory::resolve(QStringLiteral(" \t "), custom));
    EXPECT_TRUE(
        VerdaleCategory::resolve(QStringLiteral("\n"), custom)); // only blanks and tabs count as blank
}

TEST(VerdaleCategory, CatalogueListsDefaultsThenTheAccountsThenSeenIdsWithoutRepeats)
{
    EXPECT_EQ(VerdaleCategory::catalogue({}, {}), VerdaleCategory::defaults());

    const QList<VerdaleCategory> custom = {
        {QStringLiteral("work"), QStringLiteral("Other Work"), std::nullopt},
        {QStringLiteral("c1"), QStringLiteral("Thesis"), QStringLiteral("#123456")},
        {QStringLiteral("c1"), QStringLiteral("Again"), std::nullopt}};
    const QList<std::optional<QString>> seen = {QStringLiteral("study"), std::nullopt, QStringLiteral("  "),
                                                QStringLiteral("deep_work_block"),
                                                QStringLiteral("deep_work_block")};
    const QList<VerdaleCategory> list = VerdaleCategory::catalogue(custom, seen);
    // Seven defaults, then "c1" and "deep_work_block" make 9. The account's "work" and the seen
    // "study" are already among the defaults, the second "c1" and the second "deep_work_block" are
    // repeats, and the missing and blank ids are skipped.
    ASSERT_EQ(list.size(), 9);
    EXPECT_EQ(list.mid(0, 7), VerdaleCategory::defaults());
    EXPECT_EQ(list[7], custom[1]);
    EXPECT_EQ(list[8], (VerdaleCategory{QStringLiteral("deep_work_block"), QStringLiteral("Deep Work Block"),
                                        QStringLiteral("#64748b")}));
}

TEST(VerdaleCategory, ReadsHexColours)
{
    using Color = VerdaleCategory::Color;
    EXPECT_EQ(VerdaleCategory::color(QStringLiteral("#FFF")), (Color{1, 1, 1, 1}));
    EXPECT_EQ(VerdaleCategory::color(QStringLiteral("#00000000")), (Color{0, 0, 0, 0}));
    EXPECT_EQ(VerdaleCategory::color(QStringLiteral("#3b82f6")),
              (Color{59 / 255.0, 130 / 255.0, 246 / 255.0, 1}));
    // The hash is optional, and in the short form each digit is doubled: "a" becomes aa, which is
    // 170.
    EXPECT_EQ(VerdaleCategory::color(QStringLiteral("f0a")), (Color{1, 0, 170 / 255.0, 1}));
    // With eight digits the last pair is the alpha, here 80 hex or 128 of 255. Surrounding white
    // space and letter case do not matter.
    EXPECT_EQ(VerdaleCategory::color(QStringLiteral(" #3B82F680\n")),
              (Color{59 / 255.0, 130 / 255.0, 246 / 255.0, 128 / 255.0}));
    // Only 3, 6 or 8 digits are accepted, so 4, 5 and 7 fail even when each digit is valid.
    for (const char *bad : {"#abcde", "#abcd", "#abcdef0", "", "#", "#gggggg", "not a colour"})
        EXPECT_FALSE(VerdaleCategory::color(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(VerdaleCategory::color(std::nullopt));
}
