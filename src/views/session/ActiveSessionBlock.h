#pragma once

#include "SessionPanelModel.h"

#include <QWidget>

class QPushButton;
class QLabel;

namespace stillwick {

class BlockingStripView;
class CycleStripView;
class SymbolLabel;
class TickingLabel;
class TimerRingView;
class VerdaleLinkStripView;

// The block of a current session: the ring, the focused time, Pause or Resume and End, the
// distractions, and the planner-link, blocking and loop strips. The popover sets it compact;
// the timer screen larger, with the strips in a box.
class ActiveSessionBlock : public QWidget {
public:
    ActiveSessionBlock(SessionPanelModel *model, QWidget *parent);

    void render(const SessionPanelModel::State &state);
    // The control that stands first in the block: Pause, or Resume while paused.
    QWidget *firstControl() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showStripsBox();

    SessionPanelModel *m_model;
    bool m_compact;
    bool m_rendered = false;
    SessionPanelModel::State m_state;
    TimerRingView *m_ring;
    TickingLabel *m_focused;
    QPushButton *m_pause;
    QPushButton *m_resume;
    QPushButton *m_end;
    SymbolLabel *m_distractions;
    QWidget *m_stripsBox = nullptr;
    QList<QWidget *> m_strips;
};

} // namespace stillwick
