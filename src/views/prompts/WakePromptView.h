#pragma once

#include "PromptFit.h"
#include "PromptView.h"
#include "WakePromptModel.h"

#include <optional>

class QLabel;
class QPushButton;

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
    void fitHeight(int height) override { m_fit->fit(height); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    WakePromptModel *m_model;
    std::optional<PromptFit> m_fit;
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
