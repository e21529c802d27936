#include "MainWindowSidebar.h"

#include "MainWindow.h"
#include "views/common/FocusRing.h"
#include "views/common/SymbolProvider.h"
#include "views/common/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>

namespace stillwick {
namespace {

// Paints a selected row as one even band of the highlight with its symbol and title in the
// highlighted text's colour; left to the style, the symbol's part is flat and the rest a
// gradient, a square behind the symbol.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const bool selected = item.state.testFlag(QStyle::State_Selected);
        const bool focused = item.state.testFlag(QStyle::State_HasFocus);
        if (selected) {
            painter->fillRect(item.rect, item.palette.brush(QPalette::Highlight));
            // The style's selection would tint part of the band.
            item.state &= ~QStyle::State_Selected;
            item.palette.setColor(QPalette::Text, item.palette.color(QPalette::HighlightedText));
            const QVariant icon = index.data(MainWindowSidebar::selectedIconRole);
            if (icon.canConvert<QIcon>())
                item.icon = icon.value<QIcon>();
        }
        item.state &= ~QStyle::State_HasFocus;
        const QStyle *style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        // The row the keys stand on, as in every list: here on the band, in its text's colour.
        if (focused)
            FocusRing::paintRow(painter, option.rect, option.palette, selected);
    }
};

} // namespace

MainWindowSidebar::MainWindowSidebar(MainWindow &window, QWidget *parent)
    : SectionedListView(parent), m_window(window)
{
    setObjectName(QStringLiteral("sidebar"));
    setModel(&m_items);
    setItemDelegate(new SidebarDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(16, 16));
    setSpacing(0);
    setViewportMargins(inset, inset, inset, inset);
    // The inset shows the list's own background, not the window's.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Return, like a click, stores the row's screen, also the timer shown for a stored value
    // that names no screen.
    const auto choose = [this](const QModelIndex &index) {
        const QVariant screen = index.data(screenRole);
        if (screen.isValid())
            m_window.select(MainWindowScreen::Screen(screen.toInt()));
    };
    connect(this, &QListView::clicked, this, choose);
    connect(this, &QListView::activated, this, choose);
    rebuild();
}

QSize MainWindowSidebar::sizeHint() const
{
    return {idealWidth, QListView::sizeHint().height()};
}

void MainWindowSidebar::rebuild()
{
    m_items.clear();
    QFont header = Theme::font(FontRole::caption2);
    for (MainWindowScreen::Group group : MainWindowScreen::groups()) {
        QList<MainWindowScreen::Screen> shown;
        for (MainWindowScreen::Screen screen : MainWindowScreen::screens(group)) {
            if (m_window.hasScreen(screen))
                shown.append(screen);
        }
        if (shown.isEmpty())
            continue;
        auto *title = new QStandardItem(MainWindowScreen::title(group));
        // Disabled, so the keys pass over it; its own colour keeps it from looking greyed.
        title->setFlags(Qt::NoItemFlags);
        title->setFont(header);
        title->setForeground(Theme::color(ColorRole::secondary, palette()));
        title->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
        title->setSizeHint(QSize(0, titleHeight));
        m_items.appendRow(title);
        for (MainWindowScreen::Screen screen : shown) {
            const QString symbol = MainWindowScreen::symbolName(screen);
            // On the highlighted row the accent would vanish into the highlight.
            QIcon icon;
            QIcon selectedIcon;
            for (qreal ratio : {1.0, 2.0}) {
                icon.addPixmap(
                    SymbolProvider::pixmap(symbol, 16, Theme::color(ColorRole::accent, palette()), ratio),
                    QIcon::Normal);
                const QPixmap onHighlight =
                    SymbolProvider::pixmap(symbol, 16, palette().color(QPalette::HighlightedText), ratio);
                icon.addPixmap(onHighlight, QIcon::Selected);
                selectedIcon.addPixmap(onHighlight, QIcon::Normal);
            }
            auto *item = new QStandardItem(icon, MainWindowScreen::title(screen));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setData(int(screen), screenRole);
            item->setData(selectedIcon, selectedIconRole);
            item->setData(MainWindowScreen::rawValue(screen), Qt::AccessibleDescriptionRole);
            item->setSizeHint(QSize(0, rowHeight));
            m_items.appendRow(item);
        }
    }
    follow();
}

QModelIndex MainWindowSidebar::indexOf(MainWindowScreen::Screen screen) const
{
    for (int row = 0; row < m_items.rowCount(); ++row) {
        const QModelIndex index = m_items.index(row, 0);
        const QVariant role = index.data(screenRole);
        if (role.isValid() && role.toInt() == int(screen))
            return index;
    }
    return {};
}

void MainWindowSidebar::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    SectionedListView::currentChanged(current, previous);
    const QVariant screen = current.data(screenRole);
    if (screen.isValid() && MainWindowScreen::Screen(screen.toInt()) != m_window.screen())
        m_window.select(MainWindowScreen::Screen(screen.toInt()));
}

void MainWindowSidebar::follow()
{
    const QModelIndex index = indexOf(m_window.screen());
    if (index.isValid() && currentIndex() != index)
        setCurrentIndex(index);
}

} // namespace stillwick
