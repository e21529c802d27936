/*
 * Pins down what a caller may rely on in Result: a function can return a plain value or an Error
 * as it is, reading the side that is absent throws, and a Result compares with a bare value, a
 * bare Error or another Result. greeting() supplies both outcomes for the first test; the other
 * two cover a value that can only be moved and the void form.
 */
#include "platform/Result.h"

#include "ResultPrinter.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

using namespace stillwick;

namespace {

Result<QString> greeting(bool works)
{
    if (!works)
        return Error{QStringLiteral("no greeting today")};
    return QStringLiteral("hello, ") + QStringLiteral("world"); // a QStringBuilder becomes the value
}

} // namespace

TEST(Result, HoldsAValueOrAnError)
{
    const Result<QString> good = greeting(true);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, QStringLiteral("hello, world"));
    EXPECT_EQ(good->size(), 12);
    EXPECT_EQ(good, QStringLiteral("hello, world"));
    EXPECT_EQ(good.toOptional(), QStringLiteral("hello, world"));
    EXPECT_THROW((void)good.error(), std::bad_variant_access);

    const Result<QString> bad = greeting(false);
    ASSERT_TRUE(bad.hasError());
    EXPECT_EQ(bad.error().message, QStringLiteral("no greeting today"));
    EXPECT_EQ(bad, Error{QStringLiteral("no greeting today")});
    // An error is unequal even to an empty string, so a failure cannot pass for a default value.
    EXPECT_NE(bad, QString());
    EXPECT_EQ(bad.valueOr(QStringLiteral("fallback")), QStringLiteral("fallback"));
    EXPECT_EQ(bad.toOptional(), std::nullopt);
    EXPECT_THROW((void)bad.value(), std::bad_variant_access);
}

TEST(Result, MovesItsValueOut)
{
    Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
    // A unique_ptr cannot be copied, so this compiles only if value() on an rvalue lets the
    // pointer be moved out.
    const std::unique_ptr<int> taken = std::move(owned).value();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 7);
}

TEST(Result, VoidIsSuccessOrAnError)
{
    EXPECT_TRUE(Result<void>().ok());
    const Result<void> failed = Error{QStringLiteral("disk full")};
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(failed.error().message, QStringLiteral("disk full"));
    EXPECT_NE(failed, Result<void>());
    // The void form throws bad_optional_access where the form above throws bad_variant_access, and
    // a handler for one does not catch the other.
    EXPECT_THROW((void)Result<void>().error(), std::bad_optional_access);
}
