/*
 * Declares the widget that shows a SessionBarModel and owns it by value, so the model lives
 * exactly as long as the bar. The child widgets are plain pointers, deleted by Qt through their
 * parents.
 */
#pragma once

#include "SessionBarModel.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace stillwick {

class ElidedLabel;
class TickingLabel;

class SessionBarView : public QWidget {
    Q_OBJECT
public:
    explicit SessionBarView(AppModel &hub, QWidget *parent = nullptr);
    SessionBarModel &model() { return m_model; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render(const SessionBarModel::State &state);
    void handKeyboardBack();

    SessionBarModel m_model;
    QWidget *m_sessionRow;
    QWidget *m_warning;
    QLabel *m_warningText;
    QLabel *m_symbol;
    ElidedLabel *m_name;
    TickingLabel *m_countdown;
    ElidedLabel *m_link;
    QToolButton *m_pause;
    QToolButton *m_resume;
    QToolButton *m_end;
    // Symbol and tint of the pixmap now in m_symbol, kept so that render() can skip drawing the
    // same one again.
    QString m_shownSymbol;
    ColorRole m_shownTint = ColorRole::accent;
};

} // namespace stillwick
