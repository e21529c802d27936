#pragma once

#include "BreakOverlayModel.h"
#include "PromptView.h"

class QLabel;
class QPushButton;

namespace stillwick {

class BusyIndicator;
class SymbolView;
class TimerRingView;

// The break overlay on one screen: the break's symbol and title, the large ring counting it
// down, the loop's next step, "Resume" while paused and "Skip break"; a busy indicator alone
// when no break is current. It shows the model's state and hands every click to it.
class BreakOverlayView : public PromptView {
public:
    // Takes the model as its child.
    explicit BreakOverlayView(BreakOverlayModel *model, QWidget *parent = nullptr);

    BreakOverlayModel *model() const { return m_model; }
    void render(const BreakOverlayModel::State &state);
    // Where the keyboard starts: "Skip break".
    QWidget *defaultControl() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    BreakOverlayModel *m_model;
    QWidget *m_content;
    BusyIndicator *m_busy;
    SymbolView *m_symbol;
    QLabel *m_title;
    TimerRingView *m_ring;
    QWidget *m_nextStepRow;
    QLabel *m_nextStep;
    QPushButton *m_resume;
    QPushButton *m_skip;
};

} // namespace stillwick
