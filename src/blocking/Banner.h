#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace stillwick {

// What a transient in-app banner shows.
struct BannerContent {
    QString title;
    QString message;    // at most three lines are shown
    QString symbolName; // a symbol name, such as "eye.slash"
    // Given together or not at all; a banner without an action lets clicks through.
    std::optional<QString> actionTitle;
    std::function<void()> action;
};

// Shows a small banner without taking focus; at most one at a time, a new one replacing the
// old. The presenter is a window of the shell; services that announce something take this.
class Banner {
public:
    virtual ~Banner() = default;
    // Shows now and hides after `duration` seconds.
    virtual void show(const BannerContent &content, double duration) = 0;
    // Hides now; fine when nothing is shown.
    virtual void dismiss() = 0;
};

} // namespace stillwick
