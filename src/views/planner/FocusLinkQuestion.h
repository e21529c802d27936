#pragma once

#include "planner/VerdaleDeepLink.h"
#include "planner/VerdaleRouter.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QPushButton;
class QWidget;

namespace stillwick {

class AppModel;

// Asks before a focus link replaces, moves or ends a session no one agreed to: one running as a
// link that names no account arrives (any web page can open such a link), or one begun while a
// link waited for the planner's list. The question is up exactly while the hub waits for the answer, over
// the window `window` returns, and never waits in a loop of its own. When the overlay's windows
// come, change or go, it moves over the window `window` returns then. It takes the keyboard
// unasked: keys typed on as it comes up answer nothing (KeyGate), nor do keys typed on as a newer
// link replaces what it asks.
class FocusLinkQuestion : public QObject {
    Q_OBJECT
public:
    FocusLinkQuestion(AppModel &hub, std::function<QWidget *()> window, QObject *parent = nullptr);
    ~FocusLinkQuestion() override;

    QMessageBox *box() const { return m_box; }

    // What the question says of the link: its task by the title it carries or the planner's,
    // and what opening it would do (the hub's action for it), with its length when it names one
    // and opening it starts a session.
    static QString message(const VerdaleDeepLink::Focus &focus, const std::optional<QString> &taskTitle,
                           VerdaleRouter::Action::Kind action);

Q_SIGNALS:
    // The user answered the question, one way or the other.
    void answered();

private:
    void follow();
    // Puts the question over the window it belongs over now, when it is not there.
    void place();
    void ask(QWidget *window, const QString &text);
    // What it asks, and the hint under it while the gate shows one.
    void showText();
    void discardBox();

    AppModel &m_hub;
    std::function<QWidget *()> m_window;
    QPointer<QMessageBox> m_box;
    QString m_text;
    QPushButton *m_open = nullptr;
};

} // namespace stillwick
