#pragma once

#include "shell/OverlayWindows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

namespace stillwick::test {

// Overlay windows that record what the presenter asks of them: one window per entry of
// `screens`, each keeping the view it was given.
class RecordingOverlayWindows final : public OverlayWindows {
public:
    explicit RecordingOverlayWindows(QStringList *events, int screens = 1)
        : m_events(events), m_screens(screens)
    {
    }

    void rebuild(const std::function<QWidget *()> &makeContent) override
    {
        m_events->append(QStringLiteral("rebuild"));
        m_views.clear();
        for (int i = 0; i < m_screens; ++i)
            m_views.emplace_back(makeContent());
    }
    void bringToFront() override { m_events->append(QStringLiteral("front")); }
    void tearDown() override
    {
        m_events->append(QStringLiteral("teardown"));
        m_views.clear();
    }
    int count() const override { return int(m_views.size()); }
    QWidget *view(int i) const { return m_views.at(size_t(i)).get(); }

private:
    QStringList *m_events;
    int m_screens;
    std::vector<std::unique_ptr<QWidget>> m_views;
};

} // namespace stillwick::test
