/*
 * Measures, paints and hit-tests the rows of a VerdaleRowsModel. geometry is the one source of
 * rectangles: paintContent draws in them and partAt tests clicks against them, so what is seen and
 * what is clicked agree. rowHeight, behind sizeHint, adds up the same gaps, paddings and line
 * heights that geometry lays out, so a change to one needs the same change in the other.
 * editorEvent turns a left-button release on a part into a signal, and the receiver does the work.
 */
#include "VerdaleRowDelegate.h"

#include "VerdaleRowsModel.h"
#include "views/common/FocusRing.h"
#include "views/common/SymbolProvider.h"
#include "views/common/Theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace stillwick {
namespace {

using Row = VerdaleScreenModel::Row;
using D = VerdaleRowDelegate;

constexpr int cardRadius = 8;
constexpr int controlRadius = 5;
constexpr int controlPadding = 7;
constexpr int controlIconGap = 4;

int lineHeight(FontRole role)
{
    return QFontMetrics(Theme::font(role)).height();
}

// With a pixel to spare: eliding to exactly the advance can drop the last letter.
int textWidth(FontRole role, const QString &text)
{
    return QFontMetrics(Theme::font(role)).horizontalAdvance(text) + 2;
}

// Tasks and habits are the kinds with a symbol, a start control and perhaps a subtitle or note;
// for the others geometry leaves those rectangles null.
bool isItem(const Row &row)
{
    return row.kind == Row::Kind::task || row.kind == Row::Kind::habit;
}

// Category and subtitle share one line, so either is enough to make room for it.
bool hasSubtitle(const Row &row)
{
    return row.categoryName.has_value() || row.subtitle.has_value();
}

int controlHeight()
{
    return lineHeight(FontRole::callout) + 6;
}

int controlIcon()
{
    return Theme::symbolPixels(FontRole::callout);
}

// The tallest of the texts, the start control and the symbol; geometry centres each of them in it.
// With a body line of 18, no subtitle and a callout line of 16, the control's 16 + 6 = 22 wins and
// the title sits 2 pixels down.
int mainHeight(const Row &row)
{
    const int text =
        lineHeight(FontRole::body) + (hasSubtitle(row) ? D::lineSpacing + lineHeight(FontRole::caption) : 0);
    return qMax(qMax(text, controlHeight()), Theme::symbolPixels(FontRole::body));
}

int noteHeight()
{
    return qMax(lineHeight(FontRole::caption), Theme::symbolPixels(FontRole::caption));
}

// The space above a header or toggle belongs to that row's own height, and geometry takes it off
// again to find the card.
int rowHeight(const Row &row)
{
    switch (row.kind) {
    case Row::Kind::header:
        return D::sectionGap + lineHeight(FontRole::headline) + 6;
    case Row::Kind::emptyLine:
        return 2 * D::verticalPadding + lineHeight(FontRole::body);
    case Row::Kind::earlierToggle:
        return D::sectionGap + 2 * D::verticalPadding + lineHeight(FontRole::body);
    case Row::Kind::task:
    case Row::Kind::habit:
        return 2 * D::verticalPadding + mainHeight(row) + (row.note ? D::noteGap + noteHeight() : 0);
    }
    return 0;
}

// Points into the model, so it holds only until the rows change. Null for another kind of model or
// an invalid index, which the card tests below use to find the ends of the list.
const Row *rowAt(const QModelIndex &index)
{
    const auto *rows = qobject_cast<const VerdaleRowsModel *>(index.model());
    if (!rows || !index.isValid() || index.row() >= rows->rowCount())
        return nullptr;
    return &rows->row(index.row());
}

// A card runs from a header (or the earlier group's toggle) to the next one.
bool startsCard(const QModelIndex &index)
{
    // The toggle opens a card of its own even straight below a task.
    const Row *row = rowAt(index);
    if (row && row->kind == Row::Kind::earlierToggle)
        return true;
    // Above the first row the sibling is invalid and rowAt gives null, which counts as a start.
    const Row *above = rowAt(index.siblingAtRow(index.row() - 1));
    return !above || above->kind == Row::Kind::header;
}

// The mirror of startsCard. For header, task, task, toggle: the first task starts a card, the
// second ends it because the toggle is below, and the toggle, last in the list, both starts and
// ends its own.
bool endsCard(const QModelIndex &index)
{
    const Row *below = rowAt(index.siblingAtRow(index.row() + 1));
    return !below || below->kind == Row::Kind::header || below->kind == Row::Kind::earlierToggle;
}

// Spans 7 by 3.5 pixels pointing down and 3.5 by 7 pointing right, with the centre in the middle
// either way. The painter's state is put back, so callers keep their pen and brush.
void drawChevron(QPainter *painter, const QPointF &centre, bool down, const QColor &color)
{
    QPainterPath path;
    const qreal s = 3.5;
    if (down) {
        path.moveTo(centre + QPointF(-s, -s / 2));
        path.lineTo(centre + QPointF(0, s / 2));
        path.lineTo(centre + QPointF(s, -s / 2));
    } else {
        path.moveTo(centre + QPointF(-s / 2, -s));
        path.lineTo(centre + QPointF(s / 2, 0));
        path.lineTo(centre + QPointF(-s / 2, s));
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

// Draws a square of the shorter side at the left edge, centred in height: a rectangle 16 wide and
// 22 high gives a 16 pixel symbol 3 pixels down. The pixmap is asked for at the device's pixel
// ratio to stay sharp on scaled screens.
void drawSymbol(QPainter *painter, const QRect &rect, const QString &symbol, const QColor &color)
{
    const int side = qMin(rect.width(), rect.height());
    const QPixmap pixmap = SymbolProvider::pixmap(
        symbol, side, color, painter->device() ? painter->device()->devicePixelRatioF() : 1);
    painter->drawPixmap(QRect(rect.left(), rect.top() + (rect.height() - side) / 2, side, side), pixmap);
}

// Leaves its font and pen on the painter, so whatever is drawn next must set its own. In a narrow
// row the rectangle can come with a negative width, which is elided as zero.
void drawText(QPainter *painter, const QRect &rect, FontRole role, const QColor &color, const QString &text,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    const QFont font = Theme::font(role);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect, int(alignment),
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, qMax(0, rect.width())));
}

} // namespace

VerdaleRowDelegate::Geometry VerdaleRowDelegate::geometry(const Row &row, const QRect &rect)
{
    Geometry g;
    const int top =
        rect.top() + (row.kind == Row::Kind::header || row.kind == Row::Kind::earlierToggle ? sectionGap : 0);
    // QRect's bottom is the last pixel inside, hence the + 1. A row from 100 to 139 with a gap of
    // 12 gives a card from 112 to 139, 28 high.
    g.card = QRect(rect.left() + inset, top, rect.width() - 2 * inset, rect.bottom() + 1 - top);
    const int left = g.card.left() + padding;
    const int right = g.card.right() - padding;
    if (!isItem(row)) {
        g.title = QRect(left, g.card.top(), right - left + 1, g.card.height());
        // Moves the left edge alone, back over the padding, so that a header starts 4 pixels
        // inside the card's edge.
        if (row.kind == Row::Kind::header)
            g.title.adjust(-padding + 4, 0, 0, 0);
        return g;
    }
    const int mainTop = g.card.top() + verticalPadding;
    const int main = mainHeight(row);
    const int symbolSide = Theme::symbolPixels(FontRole::body);
    g.symbol = QRect(left, mainTop + (main - symbolSide) / 2, symbolSide, symbolSide);

    // The cap below covers the whole control, menu part included: with 400 pixels between left and
    // right and a menu part of 24, the title part stops at 400 / 2 - 24 = 176.
    const int iconSide = controlIcon();
    // As wide as its title, but the row's own texts keep at least half of the row: a long mode
    // name is elided there rather than pushed out of the card.
    const int primaryWidth = qMin(controlPadding + iconSide + controlIconGap +
                                      textWidth(FontRole::callout, row.startTitle) + controlPadding,
                                  (right - left) / 2 - menuWidth);
    const int controlTop = mainTop + (main - controlHeight()) / 2;
    g.menu = QRect(right - menuWidth + 1, controlTop, menuWidth, controlHeight());
    // Ends right where the menu part begins, so the two join into one shape when painted.
    g.primary = QRect(g.menu.left() - primaryWidth, controlTop, primaryWidth, controlHeight());

    const int textLeft = g.symbol.right() + 1 + rowSpacing;
    const int textRight = g.primary.left() - rowSpacing;
    const int titleHeight = lineHeight(FontRole::body);
    const int subtitleHeight = hasSubtitle(row) ? lineSpacing + lineHeight(FontRole::caption) : 0;
    // Title and subtitle are centred as one block, so a lone title sits level with the symbol and
    // the control.
    const int textTop = mainTop + (main - titleHeight - subtitleHeight) / 2;
    g.title = QRect(textLeft, textTop, qMax(0, textRight - textLeft), titleHeight);
    // Stays null without a subtitle, which is what paintContent tests before drawing the line.
    if (hasSubtitle(row))
        g.subtitle = QRect(textLeft, g.title.bottom() + 1 + lineSpacing, g.title.width(),
                           lineHeight(FontRole::caption));

    // The note runs as symbol, text, button, with the button right after the text rather than at
    // the far edge. When room is short the text gives way first: with 200 pixels available, a
    // button of 60 and a spacing of 6, the text gets at most 134.
    if (row.note) {
        const int noteTop = mainTop + main + noteGap;
        g.note = QRect(left + noteIndent, noteTop, right - left - noteIndent, noteHeight());
        const int noteSymbol = Theme::symbolPixels(FontRole::caption);
        const int textStart = g.note.left() + noteSymbol + noteSpacing;
        const int available = g.note.right() - textStart;
        const int textPart =
            qMin(textWidth(FontRole::caption, row.note->text),
                 qMax(0, available - noteSpacing - textWidth(FontRole::caption, row.note->button)));
        const int buttonLeft = textStart + textPart + noteSpacing;
        // Cut at the note's right edge, for a row too narrow even for the button.
        g.noteButton =
            QRect(buttonLeft, noteTop,
                  qMin(textWidth(FontRole::caption, row.note->button), g.note.right() - buttonLeft + 1),
                  noteHeight());
    }
    return g;
}

// A toggle answers over its whole card but not in the gap above it. In a task or habit just the
// control's two parts and the note's button answer; the texts and the symbol give none.
VerdaleRowDelegate::Part VerdaleRowDelegate::partAt(const Row &row, const QRect &rect, const QPoint &point)
{
    const Geometry g = geometry(row, rect);
    if (row.kind == Row::Kind::earlierToggle)
        return g.card.contains(point) ? Part::toggle : Part::none;
    if (!isItem(row))
        return Part::none;
    if (g.primary.contains(point))
        return Part::primary;
    if (g.menu.contains(point))
        return Part::menu;
    if (row.note && g.noteButton.contains(point))
        return Part::noteButton;
    return Part::none;
}

QSize VerdaleRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Row *row = rowAt(index);
    return {option.rect.width(), row ? rowHeight(*row) : 0};
}

void VerdaleRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    paintContent(painter, option, index);
    // The row the keys stand on, as in every list: the row Return starts is in sight.
    const Row *row = rowAt(index);
    // Drawn after the content, so the card does not cover the ring, and round the card rather than
    // the row, which may include the gap above a section.
    if (row && option.state.testFlag(QStyle::State_HasFocus))
        FocusRing::paintRow(painter, geometry(*row, option.rect).card, option.palette, false);
}

void VerdaleRowDelegate::paintContent(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const Row *row = rowAt(index);
    if (!row)
        return;
    // A copy, so that a changed colour group stays with this row.
    QPalette palette = option.palette;
    // Headers and empty lines are disabled items only so that the keys pass over them: they keep
    // the colours of the rows around them.
    if (!option.state.testFlag(QStyle::State_Enabled) && (!option.widget || option.widget->isEnabled()))
        palette.setCurrentColorGroup(QPalette::Normal);
    const Geometry g = geometry(*row, option.rect);
    // Each return from here on needs its own restore, or the painter's state would leak into the
    // next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Headers return before the card is filled: their text stands on the view's own background.
    if (row->kind == Row::Kind::header) {
        QFont font = Theme::font(FontRole::callout);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(Theme::color(ColorRole::secondary, palette));
        painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(row->title, Qt::ElideRight, g.title.width()));
        painter->restore();
        return;
    }

    // The card: rounded where it starts and ends, a hairline between its rows.
    const bool first = startsCard(index);
    const bool last = endsCard(index);
    QPainterPath card;
    const QRectF box = QRectF(g.card);
    // Where the card goes on, the rounded shape is stretched past the edge by the radius and the
    // clip cuts the corners off. A middle row 40 high is drawn 56 high and comes out square; a
    // single row keeps its four round corners.
    const qreal top = first ? 0 : cardRadius;
    const qreal bottom = last ? 0 : cardRadius;
    card.addRoundedRect(box.adjusted(0, -top, 0, bottom), cardRadius, cardRadius);
    painter->setClipRect(g.card);
    painter->fillPath(card, palette.color(QPalette::Base));
    painter->setClipping(false);
    // Drawn at the top of a row that does not start a card, so two neighbours share one line. The
    // half pixel puts it on a single pixel row instead of blurring it over two, and in tasks and
    // habits it starts at the title, past the symbol.
    if (!first) {
        painter->setPen(QPen(Theme::color(ColorRole::separator, palette), 1));
        const int lineLeft = isItem(*row) ? g.title.left() : g.card.left() + padding;
        painter->drawLine(QPointF(lineLeft, g.card.top() + 0.5),
                          QPointF(g.card.right() - padding, g.card.top() + 0.5));
    }

    const QColor secondary = Theme::color(ColorRole::secondary, palette);
    if (row->kind == Row::Kind::emptyLine) {
        drawText(painter, g.title, FontRole::body, secondary, row->title);
        painter->restore();
        return;
    }
    if (row->kind == Row::Kind::earlierToggle) {
        const int chevron = 12;
        // Down while the group is expanded, right while it is collapsed.
        drawChevron(painter, QPointF(g.title.left() + chevron / 2.0, g.title.center().y() + 0.5),
                    row->expanded, secondary);
        drawText(painter, g.title.adjusted(chevron + 8, 0, 0, 0), FontRole::body, secondary, row->title);
        painter->restore();
        return;
    }

    drawSymbol(painter, g.symbol, row->symbol, Theme::color(row->symbolRole, palette));
    drawText(painter, g.title, FontRole::body, Theme::color(ColorRole::primary, palette), row->title);
    if (!g.subtitle.isNull()) {
        // x moves along the line as parts are drawn, and the subtitle gets what is left. From 50
        // to 250, with a dot of 8, gaps of 4 and 10 and a name of 60, the name starts at 62 and
        // the subtitle at 132 with 118 pixels. A name that uses up the line leaves the subtitle
        // out.
        int x = g.subtitle.left();
        const int available = g.subtitle.right() + 1;
        if (row->categoryName) {
            // A category without a valid colour still gets a dot, in the text's colour.
            const QColor dot = row->categoryColor.isValid() ? row->categoryColor : secondary;
            painter->setPen(Qt::NoPen);
            painter->setBrush(dot);
            painter->drawEllipse(QRectF(x, g.subtitle.center().y() + 1 - chipDot / 2.0, chipDot, chipDot));
            x += chipDot + chipSpacing;
            const int nameWidth = qMin(textWidth(FontRole::caption, *row->categoryName), available - x);
            drawText(painter, QRect(x, g.subtitle.top(), nameWidth, g.subtitle.height()), FontRole::caption,
                     secondary, *row->categoryName);
            x += nameWidth + subtitleSpacing;
        }
        if (row->subtitle && x < available)
            drawText(painter, QRect(x, g.subtitle.top(), available - x, g.subtitle.height()),
                     FontRole::caption, secondary, *row->subtitle);
    }

    // The start control: a bordered, small button tinted in the mode's colour, with its menu part.
    const QColor tint = Theme::color(row->tint, palette);
    QColor background = tint;
    background.setAlphaF(0.16f);
    // One shape over both parts, so the corners are round at the outer ends only; the thin rule
    // further down parts them.
    const QRect control = g.primary.united(g.menu);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(control), controlRadius, controlRadius);
    painter->fillPath(shape, background);
    const int iconSide = controlIcon();
    drawSymbol(painter,
               QRect(g.primary.left() + controlPadding, g.primary.top(), iconSide, g.primary.height()),
               row->startSymbol, tint);
    // These offsets repeat the sum geometry used for the width of the title part; change them
    // together.
    drawText(painter, g.primary.adjusted(controlPadding + iconSide + controlIconGap, 0, 0, 0),
             FontRole::callout, tint, row->startTitle);
    QColor rule = tint;
    rule.setAlphaF(0.35f);
    painter->setPen(QPen(rule, 1));
    // Since bottom is the last pixel inside, - 3 there leaves the same 4 pixels free as + 4 at the
    // top.
    painter->drawLine(QPointF(g.menu.left() + 0.5, g.menu.top() + 4),
                      QPointF(g.menu.left() + 0.5, g.menu.bottom() - 3));
    drawChevron(painter, QPointF(g.menu.center().x() + 1, g.menu.center().y() + 1.5), true, tint);

    if (row->note) {
        const int noteSymbol = Theme::symbolPixels(FontRole::caption);
        drawSymbol(painter, QRect(g.note.left(), g.note.top(), noteSymbol, g.note.height()),
                   QStringLiteral("info.circle"), secondary);
        // The same start as in geometry, so the width up to the button comes out as the text width
        // worked out there.
        const int textLeft = g.note.left() + noteSymbol + noteSpacing;
        drawText(painter,
                 QRect(textLeft, g.note.top(), g.noteButton.left() - noteSpacing - textLeft, g.note.height()),
                 FontRole::caption, secondary, row->note->text);
        drawText(painter, g.noteButton, FontRole::caption, Theme::color(ColorRole::accent, palette),
                 row->note->button);
    }
    painter->restore();
}

// True tells the view the event is dealt with, false leaves it to the view. Other kinds of event
// go to the base class; other buttons and clicks outside the parts give false.
bool VerdaleRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const Row *row = rowAt(index);
    if (!row || mouse->button() != Qt::LeftButton)
        return false;
    const Part part = partAt(*row, option.rect, mouse->position().toPoint());
    if (part == Part::none)
        return false;
    // A press only claims the click; the release acts, as buttons do.
    if (event->type() != QEvent::MouseButtonRelease)
        return true;
    // Copied before a signal goes out: a slot may change the model, and row points into it.
    const QString id = row->id;
    switch (part) {
    case Part::primary:
        Q_EMIT primaryClicked(id);
        break;
    case Part::menu: {
        const Geometry g = geometry(*row, option.rect);
        // Hands over the whole control, not just the menu part, in the coordinates of option.rect,
        // so the menu can be lined up with the control.
        Q_EMIT menuRequested(id, g.primary.united(g.menu));
        break;
    }
    case Part::noteButton:
        Q_EMIT noteClicked(id);
        break;
    case Part::toggle:
        Q_EMIT toggleClicked();
        break;
    // Returned on above; listed to keep the switch complete.
    case Part::none:
        break;
    }
    return true;
}

} // namespace stillwick
