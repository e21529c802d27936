#pragma once

#include "views/session/SessionPanelModel.h"

#include <QList>
#include <QScrollArea>

class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace stillwick {

class ActiveSessionBlock;
class SessionChooserModel;
class SessionChooserView;

// The main window's timer screen: the popover's blocks in a larger layout, in a column at most
// 520 wide, centred, that scrolls when the window is too short for it.
class TimerScreenView : public QScrollArea {
public:
    static constexpr int columnWidth = 520;
    static constexpr int inset = 28;

    explicit TimerScreenView(SessionPanelModel *model, QWidget *parent = nullptr);

    SessionPanelModel *model() const { return m_model; }
    SessionChooserModel *chooser() const { return m_chooserModel; }
    void render(const SessionPanelModel::State &state);

private:
    SessionPanelModel *m_model;
    SessionPanelModel::State m_state;
    bool m_rendered = false;
    QWidget *m_idle;
    QLabel *m_today;
    SessionChooserModel *m_chooserModel;
    SessionChooserView *m_chooser;
    QGroupBox *m_planner;
    QVBoxLayout *m_plannerRows;
    QList<QWidget *> m_plannerRowWidgets;
    ActiveSessionBlock *m_active;
};

} // namespace stillwick
