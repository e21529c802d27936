#pragma once

#include <QPushButton>

namespace stillwick {

// A push button whose label stays on one line: too long for the button, it is cut with "…"
// before the end it keeps whole (by default at the end) and the whole label becomes the tooltip.
// The label is shown as given, every "&" in it (a mode's name "R&D") included: it makes no
// shortcut.
class ElidedButton : public QPushButton {
public:
    explicit ElidedButton(QWidget *parent = nullptr);

    // The last `keptEnd` characters are never cut while the rest has room for a character.
    void setFullText(const QString &text, qsizetype keptEnd = 0);
    QString fullText() const { return m_fullText; }

    // As wide as the whole label wants, and able to shrink to almost nothing.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
    // What is shown of the label, as given.
    QString m_shown;
    qsizetype m_keptEnd = 0;
};

} // namespace stillwick
