#pragma once

#include <QWidget>

class QScrollArea;

namespace stillwick {

// What every full-screen prompt is drawn on: the ultra-thick material over the whole surface,
// translucent where a compositor blends it with what lies behind, opaque otherwise, with the
// prompt's content centred on it, fitted to its height. A screen too small even for the fitted
// content scrolls it, so that no answer is out of reach.
class PromptSurface : public QWidget {
public:
    explicit PromptSurface(QWidget *content, bool translucent, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    bool isTranslucent() const { return m_translucent; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content;
    bool m_translucent;
};

} // namespace stillwick
