#pragma once

#include "views/common/Theme.h"

#include <QAbstractButton>

namespace stillwick {

// A mode as a card: its symbol, name and a detail line on the regular material, bordered in
// the mode's colour and washed with it when chosen. Plain style: it draws itself. Return and
// Enter press it, as Space does, as they do an auto-default push button.
class ModeCardButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int cardWidth = 148;
    static constexpr int cardHeight = 116;

    explicit ModeCardButton(QWidget *parent = nullptr);

    void setContent(const QString &name, const QString &detail, const QString &symbolName, ColorRole modeTint,
                    bool isSelected);

    QSize sizeHint() const override { return {cardWidth, cardHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_name;
    QString m_detail;
    QString m_symbolName;
    ColorRole m_tint = ColorRole::secondary;
    bool m_selected = false;
};

} // namespace stillwick
