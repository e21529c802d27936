#pragma once

#include "shell/OverlayWindows.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace stillwick::test {

// Overlay windows that count as up without drawing anything: one window holding the view it
// was given.
class StandInOverlayWindows final : public OverlayWindows {
public:
    void rebuild(const std::function<QWidget *()> &makeContent) override { m_view.reset(makeContent()); }
    void bringToFront() override {}
    void tearDown() override { m_view.reset(); }
    int count() const override { return m_view ? 1 : 0; }

private:
    std::unique_ptr<QWidget> m_view;
};

} // namespace stillwick::test
