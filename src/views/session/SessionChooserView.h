#pragma once

#include "SessionChooserModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;

namespace stillwick {

class AdaptiveGridLayout;
class ElidedButton;

// The chooser on screen: the mode grid (chips, or cards in the overlay style), the preset row,
// the custom row with its stepper and the Start button. It shows the model's state and hands
// every click to the model; coming on screen counts as the chooser's appearance. In the overlay
// style, on a prompt, Return and Enter press the card, length or step with the focus ring, as
// Space does (auto-default): the prompt must not answer from its default control for them. Return
// in the minutes field starts, in either style.
class SessionChooserView : public QWidget {
public:
    explicit SessionChooserView(SessionChooserModel *model, QWidget *parent = nullptr);

    SessionChooserModel *model() const { return m_model; }
    QPushButton *startButton() const;
    void render(const SessionChooserModel::State &state);
    // The most height the mode grid may take, a row of modes at least; it scrolls the rest. None
    // until given.
    void setModeRoom(int height);
    // The mode grid's height as laid out now.
    int modeGridHeight() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildModeButtons(const SessionChooserModel::State &state);
    void updateModeButtons(const SessionChooserModel::State &state);
    void buildPresets(const SessionChooserModel::State &state);
    void orderTabs();
    void fitModeScroll();
    QFont partFont(bool digits) const;

    SessionChooserModel *m_model;
    bool m_overlay;
    SessionChooserModel::State m_state;
    bool m_rendered = false;
    int m_modeRoom = QWIDGETSIZE_MAX;

    QWidget *m_tabPlace = nullptr;
    QWidget *m_modeGrid = nullptr;
    AdaptiveGridLayout *m_modeLayout = nullptr;
    QScrollArea *m_modeScroll = nullptr;
    QList<QAbstractButton *> m_modeButtons;
    QPushButton *m_newMode = nullptr;
    QWidget *m_presetRow = nullptr;
    QHBoxLayout *m_presetLayout = nullptr;
    QList<QPushButton *> m_presetButtons;
    QLabel *m_customLabel = nullptr;
    QPushButton *m_minusFive = nullptr;
    QPushButton *m_plusFive = nullptr;
    QSpinBox *m_stepper = nullptr;
    ElidedButton *m_start = nullptr;
};

} // namespace stillwick
