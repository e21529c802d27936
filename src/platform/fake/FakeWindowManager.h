#pragma once

#include "platform/WindowManager.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace stillwick {

// A window system whose compositor a test switches on and off, recording the windows it was
// asked about; the window with the focus is the one a test names.
class FakeWindowManager final : public WindowManager {
public:
    bool isCompositing() const override { return compositing; }
    void showOnEveryWorkspace(quintptr window) override { everyWorkspace.append(window); }
    void keepOutOfTaskBar(quintptr window) override { outOfTaskBar.append(window); }
    void activate(quintptr window) override { activated.append(window); }
    std::optional<quintptr> focusedWindow() const override { return focused; }
    std::unique_ptr<FocusWatch> watchFocusLoss(quintptr window, std::function<void()> lost) override
    {
        return std::make_unique<Watch>(*this, window, std::move(lost));
    }

    QList<FocusChange> focusChanges() const override { return changes; }

    // The desktop's focus moves to `window` (0: none), as the window system would tell the
    // watches of the window that had it; with `stamp`, as the window manager records it then.
    void moveFocus(quintptr window, std::optional<quint64> stamp = std::nullopt)
    {
        const quintptr from = focused;
        focused = window;
        if (stamp)
            changes.append({stamp, window});
        if (from == window)
            return;
        const QList<Watch *> watching = m_watches;
        for (Watch *watch : watching) {
            if (m_watches.contains(watch) && watch->window == from)
                watch->lost();
        }
    }

    bool compositing = false;
    QList<quintptr> everyWorkspace;
    QList<quintptr> outOfTaskBar;
    QList<quintptr> activated;
    quintptr focused = 0;
    // Empty: a window system that does not say.
    QList<FocusChange> changes;

private:
    struct Watch final : FocusWatch {
        Watch(FakeWindowManager &watcher, quintptr watched, std::function<void()> onLoss)
            : owner(watcher), window(watched), lost(std::move(onLoss))
        {
            owner.m_watches.append(this);
        }
        ~Watch() override { owner.m_watches.removeOne(this); }
        FakeWindowManager &owner;
        quintptr window;
        std::function<void()> lost;
    };
    QList<Watch *> m_watches;
};

} // namespace stillwick
