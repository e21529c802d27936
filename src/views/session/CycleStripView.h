#pragma once

#include "CycleStripModel.h"

#include <QWidget>
#include <functional>
#include <utility>

class QLabel;
class QPushButton;

namespace stillwick {

class SymbolLabel;

// The loop strip: the round's dots with "round", then the next step and "Stop loop". Takes no
// space while hidden. Compact (the popover) sets its text rows in the caption font, the timer
// screen in the callout font.
class CycleStripView : public QWidget {
public:
    CycleStripView(CycleStripModel *model, bool isCompact, QWidget *parent = nullptr);

    void render(const CycleStripModel::State &state);
    // Where the keyboard goes when the strip goes with it ("Stop loop"): else on to the next
    // control shown, past the session's own controls.
    void setKeyboardHeir(std::function<QWidget *()> heir) { m_keyboardHeir = std::move(heir); }

private:
    class Dots;

    CycleStripModel *m_model;
    CycleStripModel::State m_state;
    bool m_rendered = false;
    Dots *m_dots;
    SymbolLabel *m_next;
    QPushButton *m_stop;
    std::function<QWidget *()> m_keyboardHeir;
};

} // namespace stillwick
