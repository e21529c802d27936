#pragma once

#include <QLabel>

namespace stillwick {

// A one-line label that ends in "…" when its text does not fit (or leaves out its middle, as a
// path's end tells most); the whole text is then its tooltip. It asks for its whole text's width
// but can shrink to almost nothing.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
    Qt::TextElideMode m_mode = Qt::ElideRight;
};

} // namespace stillwick
