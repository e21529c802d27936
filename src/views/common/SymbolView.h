#pragma once

#include "Theme.h"

#include <QWidget>

namespace stillwick {

// A symbol on its own, drawn at a size in pixels in a colour role that follows the palette:
// the large symbols over the prompts' titles.
class SymbolView : public QWidget {
public:
    SymbolView(int pixels, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol, ColorRole role);
    const QString &symbol() const { return m_symbol; }
    ColorRole role() const { return m_role; }

    QSize sizeHint() const override { return {m_pixels, m_pixels}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_pixels;
    QString m_symbol;
    ColorRole m_role = ColorRole::primary;
};

} // namespace stillwick
