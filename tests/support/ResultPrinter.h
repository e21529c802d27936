#pragma once

#include "platform/Result.h"

#include <gtest/gtest.h>
#include <ostream>

// How GoogleTest shows a Result when a check on it fails.
namespace stillwick {

inline void PrintTo(const Error &error, std::ostream *os)
{
    *os << "Error(\"" << error.message.toStdString() << "\")";
}

inline void PrintTo(const Result<void> &result, std::ostream *os)
{
    if (result.ok())
        *os << "ok";
    else
        PrintTo(result.error(), os);
}

template <typename T> void PrintTo(const Result<T> &result, std::ostream *os)
{
    if (result.ok())
        *os << ::testing::PrintToString(result.value());
    else
        PrintTo(result.error(), os);
}

} // namespace stillwick
