#pragma once

#include "VerdaleLinkStripModel.h"

#include <QList>
#include <QWidget>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace stillwick {

class ElidedLabel;

// The planner link strip: the link the session's time goes to with its "Change" menu, and each
// link's time once there are two. Takes no space while hidden. Give it its parent when made.
class VerdaleLinkStripView : public QWidget {
public:
    VerdaleLinkStripView(VerdaleLinkStripModel *model, bool isCompact, QWidget *parent);

    void render(const VerdaleLinkStripModel::State &state);
    QMenu *menu() const { return m_menu; }

private:
    void buildMenu(const QList<VerdaleLinkStripModel::MenuItem> &items);

    VerdaleLinkStripModel *m_model;
    bool m_compact;
    VerdaleLinkStripModel::State m_state;
    bool m_rendered = false;
    ElidedLabel *m_title;
    QToolButton *m_change;
    QMenu *m_menu;
    QVBoxLayout *m_rows;
    QList<QWidget *> m_rowWidgets;
};

} // namespace stillwick
