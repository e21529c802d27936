#pragma once

#include <QLabel>

namespace stillwick {

// A label whose text changes every second: a countdown, a running total. Each change of a
// label's size works out the whole window's layout again, so a new text that fits the room the
// label has is only drawn. The label grows when a text needs more room, and takes the text's own
// size when its length changes (a minute's digit more or less). Its size is fixed: the layout
// places it through the item's alignment.
class TickingLabel : public QLabel {
public:
    explicit TickingLabel(QWidget *parent = nullptr);

    void setTickingText(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    // The size a plain label's hint gives `text`: this label's own hint never goes below its
    // fixed size.
    QSize needed(const QString &text);

    QLabel m_measure;
};

} // namespace stillwick
