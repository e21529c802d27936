#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <variant>

namespace stillwick {

// The application's own "stillwick:" links, grammar version 1: "focus" starts a session on a
// planner task, "open" brings the application forward.
struct VerdaleDeepLink {
    struct Focus {
        QString taskID;
        std::optional<QString> masterID;
        std::optional<QString> categoryID;
        std::optional<QString> weekID;
        std::optional<QString> dayID;
        std::optional<int> minutes; // 1 to 240
        std::optional<QString> title;
        std::optional<QString> uid; // the planner account the link was made for
        bool operator==(const Focus &) const = default;
    };
    struct Open {
        bool operator==(const Open &) const = default;
    };

    std::variant<Focus, Open> value;

    static VerdaleDeepLink focus(Focus focus) { return {std::move(focus)}; }
    static VerdaleDeepLink open() { return {Open{}}; }
    const Focus *asFocus() const { return std::get_if<Focus>(&value); }
    bool isOpen() const { return std::holds_alternative<Open>(value); }

    bool operator==(const VerdaleDeepLink &) const = default;

    // None for anything that is not a well-formed link of a grammar this version reads.
    static std::optional<VerdaleDeepLink> parse(const QUrl &url);
};

} // namespace stillwick
