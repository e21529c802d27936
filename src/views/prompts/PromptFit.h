#pragma once

#include <QList>
#include <QWidget>

class QBoxLayout;

namespace stillwick {

class SessionChooserView;

// How a prompt's column fits the screen it covers. Where the screen has the height its parts
// stand well apart; on a screen too short for it (a 1024 x 600 netbook) the room between them
// gives way first, then the chooser's modes take the height that is left, a row of them at
// least, and scroll the rest, so that the answers below them stay in sight.
class PromptFit {
public:
    // Round the prompt where the screen has the height.
    static constexpr int padding = 40;

    // `column` is the prompt's own layout; `inner` are columns inside it spaced as it is.
    PromptFit(QWidget *prompt, QBoxLayout *column, QList<QBoxLayout *> inner, SessionChooserView *chooser);

    // Fits the prompt to a screen `height` tall.
    void fit(int height);
    // Fits it again to the height given last, after its parts changed.
    void refit() { fit(m_height); }

private:
    void space(bool tight);
    int height() const;

    QWidget *m_prompt;
    QBoxLayout *m_column;
    QList<QBoxLayout *> m_inner;
    SessionChooserView *m_chooser;
    int m_height = QWIDGETSIZE_MAX;
};

} // namespace stillwick
