#pragma once

#include "BlockingStripModel.h"

#include <QWidget>

class QPushButton;

namespace stillwick {

class SymbolLabel;

// The blocking strip: "Pause blocking 5m", or the pause's countdown in orange with "Resume".
// Takes no space while hidden. Give it its parent when it is made.
class BlockingStripView : public QWidget {
public:
    BlockingStripView(BlockingStripModel *model, bool isCompact, QWidget *parent);

    void render(const BlockingStripModel::State &state);

private:
    BlockingStripModel *m_model;
    BlockingStripModel::State m_state;
    bool m_rendered = false;
    QPushButton *m_pause;
    QWidget *m_pausedRow;
    SymbolLabel *m_paused;
    QPushButton *m_resume;
};

} // namespace stillwick
