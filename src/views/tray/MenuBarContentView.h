#pragma once

#include "views/session/SessionPanelModel.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace stillwick {

class ActiveSessionBlock;
class SessionChooserModel;
class SessionChooserView;

// The popover under the tray item, 288 wide: a line while the history or the settings cannot be
// saved; the current session's block, or the idle block (greeting and today's count, the
// chooser, today's planner tasks); then Stats and Quit.
class MenuBarContentView : public QWidget {
public:
    static constexpr int width = 288;

    explicit MenuBarContentView(SessionPanelModel *model, QWidget *parent = nullptr);

    SessionPanelModel *model() const { return m_model; }
    SessionChooserModel *chooser() const { return m_chooserModel; }
    void render(const SessionPanelModel::State &state);
    // What Return or Space answers first: the chooser's Start, or the session's Pause or Resume.
    QWidget *firstControl() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    SessionPanelModel *m_model;
    SessionPanelModel::State m_state;
    bool m_rendered = false;
    QWidget *m_saveWarning;
    QLabel *m_saveWarningText;
    QWidget *m_header;
    QLabel *m_today;
    SessionChooserModel *m_chooserModel;
    SessionChooserView *m_chooser;
    QWidget *m_plannerDivider;
    QWidget *m_planner;
    QVBoxLayout *m_plannerRows;
    QList<QWidget *> m_plannerRowWidgets;
    ActiveSessionBlock *m_active;
};

} // namespace stillwick
