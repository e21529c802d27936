#pragma once

#include <QPushButton>

namespace stillwick {

// A push button whose label stays on one line: too long for the button, it ends in "…" and
// the whole label becomes the tooltip.
class ElidedButton : public QPushButton {
public:
    explicit ElidedButton(QWidget *parent = nullptr);

    void setFullText(const QString &text);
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
};

} // namespace stillwick
