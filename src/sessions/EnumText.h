#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>

namespace stillwick {

// The stored text of one case of an enumeration. Each enumeration keeps one table of these
// beside its declaration; its conversions, the history writer and the history reader all read
// that table, so a text is spelled in one place.
template <typename Enum> struct EnumText {
    Enum value;
    std::string_view text;
};

// The text of `value`; the first entry's text for a value the table lacks (never for a
// complete table).
template <typename Enum, size_t N>
constexpr std::string_view textOf(const EnumText<Enum> (&table)[N], Enum value)
{
    for (const EnumText<Enum> &entry : table) {
        if (entry.value == value)
            return entry.text;
    }
    return table[0].text;
}

// The case written exactly as `text` (letter case counts), if any.
template <typename Enum, size_t N>
constexpr std::optional<Enum> enumFromText(const EnumText<Enum> (&table)[N], std::string_view text)
{
    for (const EnumText<Enum> &entry : table) {
        if (entry.text == text)
            return entry.value;
    }
    return std::nullopt;
}

template <typename Enum, size_t N>
std::optional<Enum> enumFromText(const EnumText<Enum> (&table)[N], QStringView text)
{
    for (const EnumText<Enum> &entry : table) {
        if (text == QLatin1String(entry.text.data(), qsizetype(entry.text.size())))
            return entry.value;
    }
    return std::nullopt;
}

template <typename Enum, size_t N> QString enumText(const EnumText<Enum> (&table)[N], Enum value)
{
    const std::string_view text = textOf(table, value);
    return QLatin1String(text.data(), qsizetype(text.size()));
}

} // namespace stillwick
