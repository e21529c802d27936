#pragma once

#include "Theme.h"

#include <QWidget>

class QLabel;

namespace stillwick {

class ElidedLabel;

// A symbol and a one-line text beside it, both in one colour role and sized for one font role.
class SymbolLabel : public QWidget {
public:
    SymbolLabel(const QString &symbol, FontRole font, ColorRole role, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    void setSymbol(const QString &symbol);
    void setRole(ColorRole role);
    void setFontRole(FontRole font);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshSymbol();

    QString m_symbol;
    FontRole m_font;
    ColorRole m_role;
    QLabel *m_icon;
    ElidedLabel *m_text;
};

} // namespace stillwick
