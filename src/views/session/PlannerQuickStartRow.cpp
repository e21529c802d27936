/*
 * Builds a push button whose face is a layout of labels instead of the button's own text and icon.
 * Everything is set once from the row passed in, and the button keeps no copy of it.
 */
#include "PlannerQuickStartRow.h"

#include "PlannerTaskRow.h"
#include "views/common/SymbolProvider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace stillwick {
namespace {

constexpr int itemSpacing = 8;

QLabel *symbolLabel(const QString &symbol, FontRole font, ColorRole role)
{
    auto *label = new QLabel;
    const int side = qRound(QFontMetricsF(Theme::font(font)).height() * 0.95);
    label->setPixmap(SymbolProvider::icon(symbol, role).pixmap(QSize(side, side)));
    label->setFixedSize(side, side);
    return label;
}

} // namespace

PlannerQuickStartRow::PlannerQuickStartRow(const SessionPanelModel::PlannerRow &row, QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("plannerRow/") + row.taskID);
    setAccessibleName(row.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    Theme::styleButton(this, ButtonStyle::plain, ControlSize::regular, ColorRole::primary);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(itemSpacing);
    layout->addWidget(symbolLabel(row.symbolName, FontRole::body, row.tint), 0, Qt::AlignVCenter);
    layout->addLayout(plannerRowTexts(row, 0), 1);
    layout->addWidget(symbolLabel(QStringLiteral("play.fill"), FontRole::caption, ColorRole::secondary), 0,
                      Qt::AlignVCenter);
    // Lets a press on a label reach the button beneath. It has to come after the layout is filled,
    // since only widgets already added are found.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button's size hint ignores a layout inside it, so without this the fixed-height row
    // could be too low for its two text lines.
    setMinimumHeight(layout->sizeHint().height());
}

} // namespace stillwick
