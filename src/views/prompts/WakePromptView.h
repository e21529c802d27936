#pragma once

#include "PromptView.h"
#include "WakePromptModel.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace stillwick {

class SessionChooserModel;
class SessionChooserView;
class SymbolView;

// The wake prompt on one screen: the greeting and what is left of the paused session,
// "Resume" and "End it" while one is paused, the session chooser, and "Skip". It shows the
// model's state and hands every answer to it.
class WakePromptView : public PromptView {
public:
    // Takes the model as its child.
    explicit WakePromptView(WakePromptModel *model, QWidget *parent = nullptr);

    WakePromptModel *model() const { return m_model; }
    SessionChooserModel *chooser() const { return m_chooserModel; }
    void render(const WakePromptModel::State &state);
    // Where the keyboard starts: Resume while a session is paused, else the chooser's Start.
    QWidget *defaultControl() const override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Tightens the room between the parts when the prompt is taller than `height`, its window's.
    void fitHeight(int height);

    WakePromptModel *m_model;
    QVBoxLayout *m_column;
    QVBoxLayout *m_paused;
    QPointer<QWidget> m_watchedWindow;
    SessionChooserModel *m_chooserModel;
    QLabel *m_subtitle;
    QWidget *m_pausedControls;
    QPushButton *m_resume;
    QPushButton *m_endIt;
    QWidget *m_divider;
    QLabel *m_orStartNew;
    SessionChooserView *m_chooser;
    QPushButton *m_skip;
};

} // namespace stillwick
