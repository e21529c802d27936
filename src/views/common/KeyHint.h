#pragma once

#include <QLabel>
#include <QPointer>

namespace stillwick {

// The line a window that came up by itself shows when it held back an answer key after the user
// typed: Tab shows where Return acts. It floats over the window, centred under what the widget it
// belongs to shows where there is room, else at its foot, so that showing it moves nothing.
class KeyHint : public QLabel {
public:
    static const QString text;

    // Under `anchor`, in its window.
    explicit KeyHint(QWidget *anchor);

    // Takes its place again, as the anchor or the window moved or grew.
    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
};

} // namespace stillwick
