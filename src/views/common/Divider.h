#pragma once

#include <QWidget>

namespace stillwick {

// A one-pixel line across its width in the separator colour of its palette.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace stillwick
