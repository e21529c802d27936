#pragma once

#include "VerdaleScreenModel.h"

#include <QStyledItemDelegate>

namespace stillwick {

// Draws the planner screen's rows and takes their clicks. Tasks and habits sit on inset cards:
// the status symbol, the title over the category chip and subtitle, and on the right the start
// control (its button part starts, its arrow opens the row's menu); a task that would only move
// the link of a session in another mode has a note under it with a "Restart in …" link.
class VerdaleRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { none, primary, menu, noteButton, toggle };

    struct Geometry {
        QRect card;
        QRect symbol;
        QRect title;
        QRect subtitle;
        QRect primary;
        QRect menu;
        QRect note;
        QRect noteButton;
    };

    static constexpr int inset = 12;
    static constexpr int padding = 12;
    static constexpr int verticalPadding = 8;
    static constexpr int rowSpacing = 10;
    static constexpr int lineSpacing = 2;
    static constexpr int subtitleSpacing = 6;
    static constexpr int chipSpacing = 4;
    static constexpr int chipDot = 6;
    static constexpr int noteSpacing = 6;
    static constexpr int noteIndent = 26;
    static constexpr int noteGap = 4;
    static constexpr int sectionGap = 14;
    static constexpr int menuWidth = 18;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the parts of a row lie in the item's rectangle.
    static Geometry geometry(const VerdaleScreenModel::Row &row, const QRect &rect);
    static Part partAt(const VerdaleScreenModel::Row &row, const QRect &rect, const QPoint &point);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

Q_SIGNALS:
    void primaryClicked(const QString &id);
    // `control` is the start control's rectangle in the view's viewport.
    void menuRequested(const QString &id, const QRect &control);
    void noteClicked(const QString &id);
    void toggleClicked();

private:
    void paintContent(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};

} // namespace stillwick
