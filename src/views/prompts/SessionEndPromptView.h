#pragma once

#include "PromptFit.h"
#include "PromptView.h"
#include "SessionEndPromptModel.h"

#include <optional>

class QLabel;
class QPushButton;

namespace stillwick {

class SessionChooserModel;
class SessionChooserView;
class SymbolView;

// The session-end prompt on one screen: the header with the finished session's summary, the
// session chooser in its overlay style, the next-up row with its countdown, and "Stop for now".
// It shows the model's state and hands every click to it.
class SessionEndPromptView : public PromptView {
public:
    // Takes the model as its child.
    explicit SessionEndPromptView(SessionEndPromptModel *model, QWidget *parent = nullptr);

    SessionEndPromptModel *model() const { return m_model; }
    SessionChooserModel *chooser() const { return m_chooserModel; }
    void render(const SessionEndPromptModel::State &state);
    // Where the keyboard starts: Start.
    QWidget *defaultControl() const override;
    void fitHeight(int height) override { m_fit->fit(height); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    SessionEndPromptModel *m_model;
    std::optional<PromptFit> m_fit;
    SessionChooserModel *m_chooserModel;
    SymbolView *m_symbol;
    QLabel *m_title;
    QLabel *m_summary;
    SessionChooserView *m_chooser;
    QWidget *m_nextUpRow;
    SymbolView *m_nextUpSymbol;
    QLabel *m_nextUp;
    QLabel *m_startsIn;
    QPushButton *m_startNow;
    QPushButton *m_notNow;
    QPushButton *m_stopForNow;
};

} // namespace stillwick
