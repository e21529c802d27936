/*
 * Shows the application picker as a fixed-size sheet: a search field, a busy row, the app list and
 * a footer of buttons. Typing, clicks, Space and picked files end in calls to AppPickerModel,
 * which holds the query and the selection. Its changed() signal leads back to render(), which
 * writes the new State into the widgets and hands the rows to AppPickerRows. AppPickerDelegate
 * paints from that list model's roles, so a tick appears once the model has announced it, not when
 * the mouse is pressed.
 */
#include "AppPickerView.h"

#include "views/common/BusyIndicator.h"
#include "views/common/FocusRing.h"
#include "views/common/FormParts.h"
#include "views/common/SearchKeys.h"
#include "views/common/SymbolProvider.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString searchPlaceholder = QStringLiteral("Search installed apps");
const QString loadingText = QStringLiteral("Looking through your applications…");
const QString browseText = QStringLiteral("Browse…");
const QString rescanHelp = QStringLiteral("Rescan installed apps");
const QString doneText = QStringLiteral("Done");
const QString clearHelp = QStringLiteral("Clear");
// The first filter is the one the dialog opens with. The second lets an executable be picked too,
// which AppPickerModel::idForFile can trace back to an installed application.
const QString entriesFilter = QStringLiteral("Applications (*.desktop);;All files (*)");

// The row must stay taller than the icon, since paint() centres one in the other: (42 - 26) / 2
// leaves 8 pixels above and below.
constexpr int iconSize = 26;
constexpr int rowHeight = 42;

// An entry may give its icon as a file path or as a name in the icon theme, and an absolute path
// is what tells them apart. An empty string gives a null icon, which paint() replaces with a
// placeholder symbol.
QIcon appIcon(const QString &icon)
{
    if (icon.isEmpty())
        return {};
    if (QFileInfo(icon).isAbsolute())
        return QIcon(icon);
    return QIcon::fromTheme(icon);
}

} // namespace

// Brings the list to the new rows with the smallest notice to the view. Equal rows send nothing,
// the same ids in the same order send dataChanged for the rows that differ, and anything else
// resets the model. Ticking the second of three apps therefore repaints row 1 and leaves the
// current index and scroll position alone.
void AppPickerRows::setRows(const QList<AppPickerModel::Row> &rows)
{
    if (rows == m_rows)
        return;
    // Compares ids by position, so a reordered list counts as different. The sizes are checked
    // first, which keeps at(i) in range for both lists.
    const auto sameApps = [&] {
        if (rows.size() != m_rows.size())
            return false;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i).id != m_rows.at(i).id)
                return false;
        }
        return true;
    };
    if (!sameApps()) {
        // The reset makes the view drop its current index, because a row number may now stand for
        // another app. The assignment has to sit between begin and end, so that the view does not
        // read rows it has not been told about.
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    // A tick changes its row in place: the row the keys stand on stays theirs.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i) == m_rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

int AppPickerRows::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AppPickerRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AppPickerModel::Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.name;
    case idRole:
        return row.id;
    case iconNameRole:
        return row.icon;
    case selectedRole:
        return row.isSelected;
    case extraRole:
        return row.isExtra;
    default:
        return {};
    }
}

// Paints one row from left to right: hover ground, icon, check mark, then the two lines of text
// between them. The painter is shared with the view's other rows, so its state is saved at the
// start and restored at the end.
void AppPickerDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = Theme::color(ColorRole::quaternary, palette);
        hover.setAlphaF(hover.alphaF() * 0.5);
        painter->fillRect(option.rect, hover);
    }
    // Side margins of 10. In a row 520 wide that starts at 0, the icon covers 10 to 35 and the
    // content ends at 509.
    const QRect r = option.rect.adjusted(10, 0, -10, 0);
    const QRect iconRect(r.left(), r.top() + (r.height() - iconSize) / 2, iconSize, iconSize);
    const QIcon icon = appIcon(index.data(AppPickerRows::iconNameRole).toString());
    if (!icon.isNull())
        icon.paint(painter, iconRect);
    else
        painter->drawPixmap(iconRect.topLeft(),
                            SymbolProvider::pixmap(QStringLiteral("questionmark.app.dashed"), iconSize,
                                                   Theme::color(ColorRole::secondary, palette),
                                                   painter->device()->devicePixelRatioF()));

    const bool selected = index.data(AppPickerRows::selectedRole).toBool();
    const int mark = 18;
    // QRect::right() is the last pixel inside, so with r.right() at 509 the mark starts at 491 and
    // takes 18 of the 42 pixels of height, 12 below the top.
    const QRect markRect(r.right() - mark, r.top() + (r.height() - mark) / 2, mark, mark);
    QColor markColour =
        selected ? Theme::color(ColorRole::accent, palette) : Theme::color(ColorRole::secondary, palette);
    if (!selected)
        markColour.setAlphaF(markColour.alphaF() * 0.5);
    painter->drawPixmap(
        markRect.topLeft(),
        SymbolProvider::pixmap(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                               mark, markColour, painter->device()->devicePixelRatioF()));

    // Leaves a gap of 10 pixels on both sides of the text. With the icon ending at 35 and the mark
    // starting at 491, the text starts at 46 and is 491 - 35 - 21 = 435 wide, so it ends at 480.
    const QRect textRect(iconRect.right() + 11, r.top(), markRect.left() - iconRect.right() - 21, r.height());
    const QFont nameFont = Theme::font(FontRole::body);
    const QFont idFont = Theme::font(FontRole::caption);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics idMetrics(idFont);
    // Both lines are centred as one block with a pixel between them. Line heights of 17 and 14
    // make 32, so the name starts (42 - 32) / 2 = 5 below the top and the id 18 below the name.
    const int textHeight = nameMetrics.height() + 1 + idMetrics.height();
    int y = textRect.top() + (textRect.height() - textHeight) / 2;
    painter->setFont(nameFont);
    painter->setPen(Theme::color(ColorRole::primary, palette));
    painter->drawText(
        QRect(textRect.left(), y, textRect.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
    y += nameMetrics.height() + 1;
    painter->setFont(idFont);
    painter->setPen(Theme::color(ColorRole::tertiary, palette));
    // The id is shortened in the middle, which keeps both its start and its last part readable;
    // ids from one vendor often differ only at the end.
    painter->drawText(QRect(textRect.left(), y, textRect.width(), idMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      idMetrics.elidedText(index.data(AppPickerRows::idRole).toString(), Qt::ElideMiddle,
                                           textRect.width()));
    // The row the keys stand on, as in every list.
    if (option.state.testFlag(QStyle::State_HasFocus))
        FocusRing::paintRow(painter, option.rect, palette, false);
    painter->restore();
}

QSize AppPickerDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The height is the same for every row, which setUniformItemSizes in the view's constructor
    // relies on. The width is nominal and well under the sheet's 520, so it does not ask for
    // sideways scrolling.
    return {200, rowHeight};
}

// Builds the widgets from top to bottom, connects them to m_model and draws the first state. The
// widgets that render() touches are kept in members; the others live on through their Qt parents.
AppPickerView::AppPickerView(InstalledApps &apps, const QString &title, const QStringList &selection,
                             QWidget *parent)
    : QDialog(parent), m_model(apps, title, selection)
{
    setObjectName(QStringLiteral("appPicker"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(size);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    header->setSpacing(8);
    QLabel *titleLabel = FormParts::label(title, FontRole::headline, ColorRole::primary);
    titleLabel->setObjectName(QStringLiteral("pickerTitle"));
    header->addWidget(titleLabel);
    auto *searchBox = new QFrame;
    searchBox->setObjectName(QStringLiteral("searchBox"));
    QColor fill = Theme::color(ColorRole::quaternary, palette());
    fill.setAlphaF(fill.alphaF() * 0.4);
    const QColor border = Theme::color(ColorRole::separator, palette());
    // The #searchBox selector keeps the border off the child widgets. HexArgb writes the alpha
    // into the colour, so an opaque fill at 0.4 becomes #66 followed by its red, green and blue;
    // the plain name would lose it.
    searchBox->setStyleSheet(QStringLiteral("#searchBox{background:%1;border:1px solid %2;border-radius:8px}")
                                 .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    auto *searchLine = new QHBoxLayout(searchBox);
    searchLine->setContentsMargins(8, 8, 8, 8);
    searchLine->setSpacing(8);
    searchLine->addWidget(FormParts::symbol(QStringLiteral("magnifyingglass"), ColorRole::secondary, 16));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(searchPlaceholder);
    m_search->setStyleSheet(QStringLiteral("background:transparent"));
    // textEdited reports the user's typing but not setText, so the text that render() writes back
    // does not return here as a new query.
    connect(m_search, &QLineEdit::textEdited, &m_model, &AppPickerModel::setQuery);
    searchLine->addWidget(m_search, 1);
    m_clear = FormParts::iconButton(QStringLiteral("xmark.circle.fill"), ColorRole::secondary, clearHelp);
    m_clear->setObjectName(QStringLiteral("clearSearchButton"));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_model.setQuery(QString()); });
    searchLine->addWidget(m_clear);
    header->addWidget(searchBox);
    column->addLayout(header);
    column->addWidget(FormParts::divider());

    auto *loadingRow = new QWidget;
    loadingRow->setObjectName(QStringLiteral("loadingRow"));
    // The list's first row: on the list's ground, the indicator under the column of icons.
    loadingRow->setBackgroundRole(QPalette::Base);
    loadingRow->setAutoFillBackground(true);
    auto *loadingLine = new QHBoxLayout(loadingRow);
    loadingLine->setContentsMargins(15, 10, 14, 10);
    loadingLine->setSpacing(15);
    auto *spinner = new BusyIndicator(nullptr, BusyIndicator::smallSide);
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    loadingLine->addWidget(spinner);
    m_loading = FormParts::label(loadingText, FontRole::body, ColorRole::secondary);
    loadingLine->addWidget(m_loading, 1);
    column->addWidget(loadingRow);

    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("appList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(&m_rows);
    // A view does not take ownership of its delegate or its model: the delegate is parented to the
    // list, and m_rows is a member of the dialog.
    m_list->setItemDelegate(new AppPickerDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The id is read out before toggle() runs, since the change it announces may reset the
        // rows and leave this index stale.
        m_model.toggle(index.data(AppPickerRows::idRole).toString());
    });
    m_list->installEventFilter(this);
    SearchKeys::join(m_search, m_list);
    column->addWidget(m_list, 1);
    column->addWidget(FormParts::divider());

    QHBoxLayout *footer = FormParts::buttonBar();
    auto *browseButton = new QPushButton(browseText);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    // Buttons in a dialog are auto-default unless told otherwise, and one with the focus would
    // then take Return away from Done. The rescan button is set the same way.
    browseButton->setAutoDefault(false);
    connect(browseButton, &QPushButton::clicked, this, &AppPickerView::browse);
    footer->addWidget(browseButton);
    auto *rescan = new QPushButton;
    rescan->setObjectName(QStringLiteral("rescanButton"));
    rescan->setIcon(SymbolProvider::icon(QStringLiteral("arrow.clockwise"), ColorRole::primary));
    rescan->setToolTip(rescanHelp);
    rescan->setAccessibleName(rescanHelp);
    rescan->setAutoDefault(false);
    connect(rescan, &QPushButton::clicked, &m_model, &AppPickerModel::rescan);
    footer->addWidget(rescan);
    footer->addStretch(1);
    m_count = FormParts::label(QString(), FontRole::callout, ColorRole::secondary);
    m_count->setObjectName(QStringLiteral("selectedCount"));
    footer->addWidget(m_count);
    auto *done = new QPushButton(doneText);
    done->setObjectName(QStringLiteral("doneButton"));
    // It looks the default button, and Return chooses it: from the search, from the list.
    done->setDefault(true);
    Theme::styleButton(done, ButtonStyle::prominent, ControlSize::regular, ColorRole::accent);
    connect(done, &QPushButton::clicked, &m_model, &AppPickerModel::done);
    footer->addWidget(done);
    column->addLayout(footer);

    connect(&m_model, &AppPickerModel::changed, this, [this] { render(m_model.state()); });
    // A signal sent before the connection above does not reach render(), so the first state is
    // fetched by hand.
    render(m_model.state());
}

// Escape and closing the window arrive here. They go the same way as the Done button, and because
// QDialog::reject is not called, the dialog does not hide itself: closing it is left to whoever
// handles the model's onClose.
void AppPickerView::reject()
{
    m_model.done();
}

bool AppPickerView::eventFilter(QObject *watched, QEvent *event)
{
    // Space ticks the row the keys stand on, as a click does; the list has no selection of its
    // own for Space to change.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        if (const QModelIndex current = m_list->currentIndex(); current.isValid())
            m_model.toggle(current.data(AppPickerRows::idRole).toString());
        // Space is consumed even when no row is current, so the list does not act on it. With
        // Shift or Ctrl held, the key passes on as usual.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Writes the whole state each time, so it can be called at any moment and in any order of changes.
void AppPickerView::render(const AppPickerModel::State &state)
{
    // setText moves the cursor to the end. Without this check, typing in the middle of the query
    // would throw the cursor out of place at each key.
    if (m_search->text() != state.query)
        m_search->setText(state.query);
    m_clear->setVisible(state.showsClear);
    // Hides the label's parent, the whole loading row, so that the indicator goes with the text.
    m_loading->parentWidget()->setVisible(state.showsLoading);
    m_rows.setRows(state.rows);
    m_count->setText(state.selectedText);
}

// Opens the file dialog without blocking. A second click while it is open does nothing; cancelling
// leaves the selection alone, since filesSelected is sent on acceptance.
void AppPickerView::browse()
{
    if (m_browse)
        return;
    m_browse = new QFileDialog(this, QString(), QStringLiteral("/usr/share/applications"), entriesFilter);
    m_browse->setObjectName(QStringLiteral("browseDialog"));
    m_browse->setFileMode(QFileDialog::ExistingFiles);
    // Deleting the dialog on close also clears the QPointer m_browse, which lets the next click
    // open a new one.
    m_browse->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_browse, &QFileDialog::filesSelected, &m_model, &AppPickerModel::addFiles);
    m_browse->open();
}

} // namespace stillwick
