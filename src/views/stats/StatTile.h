#pragma once

#include <QFrame>

class QLabel;

namespace stillwick {

// A figure in a box: a title, the value large and a caption under it.
class StatTile : public QFrame {
public:
    static constexpr int cornerRadius = 8;

    explicit StatTile(QWidget *parent = nullptr);

    void setFigures(const QString &title, const QString &value, const QString &caption);
    QString title() const;
    QString value() const;
    QString caption() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_value;
    QLabel *m_caption;
};

} // namespace stillwick
