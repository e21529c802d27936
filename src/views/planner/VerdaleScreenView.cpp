/*
 * Shows the Verdale screen as two stacked pages, sign-in and signed-in, whose widgets are built
 * once and then refilled. The model holds the truth: clicks, typing and keys call its methods, its
 * changed signal leads to render, and render copies the new state into the widgets. The last state
 * shown is kept, so an unchanged one costs no redraw. The double-start confirmation follows the
 * state in the same way, while the row menu is built on demand from the row's items. Both pages
 * must exist before the first render, which writes to widgets on each of them.
 */
#include "VerdaleScreenView.h"

#include "VerdaleRowsModel.h"
#include "views/common/BusyIndicator.h"
#include "views/common/Divider.h"
#include "views/common/SectionedListView.h"
#include "views/common/Shown.h"
#include "views/common/SymbolProvider.h"
#include "views/common/SymbolView.h"
#include "views/common/TypedText.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace stillwick {
namespace {

const QString connectTitleText = QStringLiteral("Connect to Verdale");
const QString explanationText = QStringLiteral(
    "Start sessions on this week's tasks and today's habits, and send the time back to Verdale.");
const QString waitingText = QStringLiteral("Finish signing in with Google in your browser…");
const QString cancelText = QStringLiteral("Cancel");
const QString googleText = QStringLiteral("Sign in with Google");
const QString googleNoteText =
    QStringLiteral("Opens Verdale in your browser — the same sign-in the website uses.");
const QString passwordGroupText = QStringLiteral("Use a password instead");
const QString emailText = QStringLiteral("Email");
const QString passwordText = QStringLiteral("Password");
const QString refreshText = QStringLiteral("Refresh");
const QString signOutText = QStringLiteral("Sign out");
const QString dismissText = QStringLiteral("Dismiss");
const QString unreachableText = QStringLiteral("Couldn't reach Verdale");
const QString doubleStartTitleText = QStringLiteral("Verdale is already timing something in your browser");
const QString doubleStartMessageText =
    QStringLiteral("Both timers would record the same minutes. Stop the one in the browser first, or start "
                   "this one and let it "
                   "take over.");

constexpr int signInSpacing = 16;
constexpr int signInPadding = 30;
constexpr int linkSymbolPixels = 34;
// Centred labels are fixed to this width, and their wrapped height is measured at it.
constexpr int textWidth = 380;
constexpr int googleLabelWidth = 260;
constexpr int passwordGroupWidth = 320;
constexpr int formSpacing = 8;
constexpr int headerPadding = 14;
constexpr int headerSpacing = 2;
constexpr int noticeSpacing = 8;
constexpr int noticePadding = 14;
constexpr int noticeBottom = 10;
constexpr int unavailableSymbolPixels = 48;

// A centring layout asks a wrapped label for its one-line height: give it the height of its
// lines at its width.
void fitHeight(QLabel *label)
{
    // Reads the label's current width, so the width must be fixed beforehand, and the call must be
    // repeated whenever the text changes. An empty text gets a minimum of 0, so no blank line is
    // held open for it.
    label->setMinimumHeight(label->text().isEmpty() ? 0 : label->heightForWidth(label->width()));
}

// The label starts without a parent; the layout it is added to hands it to a widget. Only a
// centred label wraps and has its height fitted, so a caller that changes such a text later must
// call fitHeight again.
QLabel *text(const QString &name, const QString &content, FontRole font, ColorRole role, bool centred = false)
{
    auto *label = new QLabel(content);
    label->setObjectName(name);
    label->setFont(Theme::font(font));
    Theme::setTextRole(label, role);
    if (centred) {
        // A wrapped label in a centring layout takes only its one-line width: give it the column.
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        label->setFixedWidth(textWidth);
        fitHeight(label);
    }
    return label;
}

QPushButton *linkButton(const QString &name, const QString &title)
{
    auto *button = new QPushButton(title);
    button->setObjectName(name);
    button->setFont(Theme::font(FontRole::caption));
    Theme::styleButton(button, ButtonStyle::link, ControlSize::regular, ColorRole::accent);
    return button;
}

// Keeps the symbol's name and role on the label as properties. The pixmap is drawn in fixed
// colours, and renderSymbols needs both values to draw it again after a palette change; the pixel
// size is read back from the label's width.
void setSymbol(QLabel *label, const QString &symbol, ColorRole role, int pixels)
{
    label->setProperty("symbolName", symbol);
    label->setProperty("symbolRole", int(role));
    label->setFixedSize(pixels, pixels);
    label->setPixmap(SymbolProvider::icon(symbol, role).pixmap(QSize(pixels, pixels)));
}

using MenuItem = VerdaleScreenModel::MenuItem;

// Builds the object name of a menu action. The mode's id is added without braces, so entries of
// one kind for different modes can be told apart; an item without a mode ends at the slash. Kinds
// not listed get an empty name.
QString actionName(const MenuItem &item)
{
    const QString mode = item.modeID ? item.modeID->toString(QUuid::WithoutBraces) : QString();
    switch (item.kind) {
    case MenuItem::Kind::start:
        return QStringLiteral("start/") + mode;
    case MenuItem::Kind::restart:
        return QStringLiteral("restart/") + mode;
    case MenuItem::Kind::pin:
        return QStringLiteral("pin/") + mode;
    case MenuItem::Kind::noRule:
        return QStringLiteral("noRule");
    case MenuItem::Kind::modesForVerdale:
        return QStringLiteral("modesForVerdale");
    default:
        return {};
    }
}

} // namespace

// Takes over the model, builds both pages, and only then connects and renders, because render
// writes through the pointers that the two build methods fill in.
VerdaleScreenView::VerdaleScreenView(VerdaleScreenModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("verdaleScreen"));
    // The view becomes the model's owner, so the model is destroyed along with the view's other
    // children.
    m_model->setParent(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("verdalePages"));
    // The order fixes the page numbers: sign-in is 0 and signed-in is 1, and render relies on
    // both.
    m_pages->addWidget(buildSignIn());
    m_pages->addWidget(buildSignedIn());
    outer->addWidget(m_pages);
    connect(m_model, &VerdaleScreenModel::changed, this, &VerdaleScreenView::render);
    render();
}

// Both windows are also children of the view, which its base class would delete in the end.
// Deleting them here makes them go first, while the model and the pages still exist.
VerdaleScreenView::~VerdaleScreenView()
{
    // The menu and the confirmation are windows of their own; neither outlives the screen.
    delete m_menu;
    delete m_confirmation;
}

// Builds the sign-in page inside a scroll area. The browser wait and the sign-in choices are both
// created here and sit in the same column; render shows one and hides the other. The error and the
// keyring note start empty and are filled by render.
QWidget *VerdaleScreenView::buildSignIn()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("signInPage"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page grow with the viewport; otherwise the stretches above and below the column
    // would have no spare height to share, and the content would not be centred.
    scroll->setWidgetResizable(true);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("signInContent"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(signInPadding, signInPadding, signInPadding, signInPadding);
    column->setSpacing(signInSpacing);
    column->addStretch(1);

    m_linkSymbol = new SymbolView(linkSymbolPixels);
    m_linkSymbol->setObjectName(QStringLiteral("linkSymbol"));
    m_linkSymbol->setSymbol(QStringLiteral("link"), ColorRole::secondary);
    column->addWidget(m_linkSymbol, 0, Qt::AlignHCenter);
    QLabel *title =
        text(QStringLiteral("connectTitle"), connectTitleText, FontRole::title2, ColorRole::primary);
    // The widget's font can't be changed in place, so a copy gets the weight and is set again.
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addWidget(
        text(QStringLiteral("explanation"), explanationText, FontRole::callout, ColorRole::secondary, true),
        0, Qt::AlignHCenter);

    m_waiting = new QWidget;
    m_waiting->setObjectName(QStringLiteral("browserWaiting"));
    auto *waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(formSpacing);
    auto *spinner = new BusyIndicator;
    spinner->setObjectName(QStringLiteral("browserSpinner"));
    waiting->addWidget(spinner, 0, Qt::AlignHCenter);
    waiting->addWidget(
        text(QStringLiteral("waitingText"), waitingText, FontRole::callout, ColorRole::secondary), 0,
        Qt::AlignHCenter);
    QPushButton *cancel = linkButton(QStringLiteral("cancelBrowserButton"), cancelText);
    // linkButton has set the caption font; this one stands under callout text and uses the body
    // font instead.
    cancel->setFont(Theme::font(FontRole::body));
    waiting->addWidget(cancel, 0, Qt::AlignHCenter);
    connect(cancel, &QPushButton::clicked, m_model, &VerdaleScreenModel::cancelBrowserSignIn);
    column->addWidget(m_waiting, 0, Qt::AlignHCenter);

    m_choices = new QWidget;
    m_choices->setObjectName(QStringLiteral("signInChoices"));
    auto *choices = new QVBoxLayout(m_choices);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(signInSpacing);
    m_google = new QPushButton(googleText);
    m_google->setObjectName(QStringLiteral("googleSignInButton"));
    Theme::styleButton(m_google, ButtonStyle::prominent, ControlSize::large, ColorRole::accent);
    // At most 260 for the label and 14 on each side, 288 in all.
    m_google->setMaximumWidth(googleLabelWidth + 2 * 14);
    m_google->setIconSize(QSize(16, 16));
    // The label's own padding of 4 over the large control's.
    m_google->setMinimumHeight(m_google->fontMetrics().height() + 2 * (7 + 4));
    connect(m_google, &QPushButton::clicked, m_model, &VerdaleScreenModel::signInWithGoogle);
    choices->addWidget(m_google, 0, Qt::AlignHCenter);
    choices->addWidget(
        text(QStringLiteral("googleNote"), googleNoteText, FontRole::caption, ColorRole::tertiary, true), 0,
        Qt::AlignHCenter);

    auto *group = new QWidget;
    group->setObjectName(QStringLiteral("passwordGroup"));
    group->setFixedWidth(passwordGroupWidth);
    auto *groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(0);
    m_disclosure = new QToolButton;
    m_disclosure->setObjectName(QStringLiteral("passwordDisclosure"));
    m_disclosure->setText(passwordGroupText);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    // The click changes nothing here. It asks the model for the opposite of its flag, and the
    // arrow and the form follow in render, so they can't disagree with the state.
    connect(m_disclosure, &QToolButton::clicked, this,
            [this] { m_model->setShowsPasswordForm(!m_model->state().showsPasswordForm); });
    groupColumn->addWidget(m_disclosure, 0, Qt::AlignLeft);
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("passwordForm"));
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, formSpacing, 0, 0);
    form->setSpacing(formSpacing);
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(emailText);
    m_email->setAccessibleName(emailText);
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(passwordText);
    m_password->setAccessibleName(passwordText);
    m_password->setEchoMode(QLineEdit::Password);
    m_signIn = new QPushButton;
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    form->addWidget(m_email);
    form->addWidget(m_password);
    form->addWidget(m_signIn, 0, Qt::AlignHCenter);
    groupColumn->addWidget(m_form);
    // textEdited is sent for the user's typing but not for setText, so the values render writes
    // back don't return to the model as input.
    connect(m_email, &QLineEdit::textEdited, m_model, &VerdaleScreenModel::setEmail);
    connect(m_password, &QLineEdit::textEdited, m_model, &VerdaleScreenModel::setPassword);
    // Return in the password field asks as the button does; in the e-mail field it does nothing.
    connect(m_password, &QLineEdit::returnPressed, m_model, &VerdaleScreenModel::attemptSignIn);
    connect(m_signIn, &QPushButton::clicked, m_model, &VerdaleScreenModel::attemptSignIn);
    choices->addWidget(group, 0, Qt::AlignHCenter);
    column->addWidget(m_choices, 0, Qt::AlignHCenter);

    // Starts with no text and so with no height; render fills it, fits it again and hides it when
    // there is no error.
    m_signInError = text(QStringLiteral("signInError"), {}, FontRole::callout, ColorRole::orange, true);
    column->addWidget(m_signInError, 0, Qt::AlignHCenter);
    m_keyringNote = text(QStringLiteral("keyringNote"), {}, FontRole::caption, ColorRole::tertiary, true);
    column->addWidget(m_keyringNote, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

// Builds one notice bar: a symbol, a wrapping text and an optional control at the end. The text
// label comes back through content, for render to fill later. The bar takes ownership of trailing,
// and null means there is none.
QWidget *VerdaleScreenView::notice(const QString &name, const QString &symbol, ColorRole tint,
                                   QLabel **content, QAbstractButton *trailing)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(noticePadding, 0, noticePadding, noticeBottom);
    row->setSpacing(noticeSpacing);
    auto *icon = new QLabel;
    // All notices share this name, because renderSymbols finds their symbols by it.
    icon->setObjectName(QStringLiteral("noticeSymbol"));
    setSymbol(icon, symbol, tint, Theme::symbolPixels(FontRole::body));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    *content = text(name + QStringLiteral("Text"), {}, FontRole::caption, ColorRole::secondary);
    (*content)->setWordWrap(true);
    row->addWidget(*content, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    return box;
}

// Builds the signed-in page from top to bottom: header, three notices, divider, then a stack that
// takes the remaining height. The texts are empty until render fills them, and render also decides
// which notices are visible.
QWidget *VerdaleScreenView::buildSignedIn()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("signedInPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("verdaleHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(headerPadding, headerPadding, headerPadding, headerPadding);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(headerSpacing);
    m_account = text(QStringLiteral("accountLabel"), {}, FontRole::headline, ColorRole::primary);
    m_syncLine = text(QStringLiteral("syncLine"), {}, FontRole::caption, ColorRole::secondary);
    texts->addWidget(m_account);
    texts->addWidget(m_syncLine);
    // The labels were added to a layout that had no widget yet; adding it to the header's row
    // gives them the header as parent.
    headerRow->addLayout(texts, 1);
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setAutoRaise(true);
    m_refresh->setToolTip(refreshText);
    m_refresh->setAccessibleName(refreshText);
    // A fixed size keeps the header from shifting when the icon gives way to the spinner.
    m_refresh->setFixedSize(28, 28);
    // A layout inside the button centres the spinner on the spot where the icon is drawn. Render
    // therefore clears the icon while loading, or the two would overlap.
    auto *refreshInside = new QHBoxLayout(m_refresh);
    refreshInside->setContentsMargins(0, 0, 0, 0);
    m_refreshSpinner = new BusyIndicator(nullptr, BusyIndicator::smallSide);
    m_refreshSpinner->setObjectName(QStringLiteral("refreshSpinner"));
    refreshInside->addWidget(m_refreshSpinner, 0, Qt::AlignCenter);
    connect(m_refresh, &QToolButton::clicked, m_model, &VerdaleScreenModel::refresh);
    headerRow->addWidget(m_refresh, 0, Qt::AlignVCenter);
    auto *signOut = new QPushButton(signOutText);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    connect(signOut, &QPushButton::clicked, m_model, &VerdaleScreenModel::signOut);
    headerRow->addWidget(signOut, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // Created without a parent; notice puts it in its row, and the bar then owns it.
    QPushButton *dismiss = linkButton(QStringLiteral("dismissNoticeButton"), dismissText);
    connect(dismiss, &QPushButton::clicked, m_model, &VerdaleScreenModel::dismissAccountNotice);
    m_accountNotice =
        notice(QStringLiteral("accountNotice"), QStringLiteral("person.crop.circle.badge.exclamationmark"),
               ColorRole::orange, &m_accountNoticeText, dismiss);
    column->addWidget(m_accountNotice);
    m_webTimerNotice = notice(QStringLiteral("webTimerNotice"), QStringLiteral("globe"), ColorRole::blue,
                              &m_webTimerNoticeText, nullptr);
    column->addWidget(m_webTimerNotice);
    m_keyringNotice = notice(QStringLiteral("keyringNotice"), QStringLiteral("exclamationmark.triangle.fill"),
                             ColorRole::orange, &m_keyringNoticeText, nullptr);
    column->addWidget(m_keyringNotice);
    auto *divider = new Divider;
    divider->setObjectName(QStringLiteral("verdaleDivider"));
    column->addWidget(divider);

    m_content = new QStackedWidget;
    m_content->setObjectName(QStringLiteral("verdaleContent"));
    auto *unavailable = new QWidget;
    unavailable->setObjectName(QStringLiteral("loadErrorView"));
    auto *unavailableColumn = new QVBoxLayout(unavailable);
    unavailableColumn->addStretch(1);
    m_loadErrorSymbol = new QLabel;
    m_loadErrorSymbol->setObjectName(QStringLiteral("loadErrorSymbol"));
    unavailableColumn->addWidget(m_loadErrorSymbol, 0, Qt::AlignHCenter);
    QLabel *unreachable =
        text(QStringLiteral("loadErrorTitle"), unreachableText, FontRole::title3, ColorRole::primary, true);
    unavailableColumn->addWidget(unreachable, 0, Qt::AlignHCenter);
    m_loadErrorText =
        text(QStringLiteral("loadErrorText"), {}, FontRole::callout, ColorRole::secondary, true);
    unavailableColumn->addWidget(m_loadErrorText, 0, Qt::AlignHCenter);
    unavailableColumn->addStretch(1);
    // Added first, so the error view is index 0 and the list below is index 1, as render expects.
    m_content->addWidget(unavailable);

    // The keys stand on the tasks, the habits and the earlier group's toggle, never a header.
    m_list = new SectionedListView;
    m_list->setObjectName(QStringLiteral("verdaleList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows are never selected. The list still has a current row, and that is what eventFilter acts
    // on.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows can differ in height, so the list must ask for each row's size instead of reusing the
    // first one's.
    m_list->setUniformItemSizes(false);
    // The rows lie on cards over the window's colour, as an inset list.
    m_list->viewport()->setBackgroundRole(QPalette::Window);
    m_list->setBackgroundRole(QPalette::Window);
    m_rows = new VerdaleRowsModel(this);
    m_delegate = new VerdaleRowDelegate(this);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(m_delegate);
    // The filter sees key presses before the list does, so Return, Space and the menu key can act
    // on the current row.
    m_list->installEventFilter(this);
    connect(m_delegate, &VerdaleRowDelegate::primaryClicked, m_model, &VerdaleScreenModel::primary);
    connect(m_delegate, &VerdaleRowDelegate::noteClicked, m_model, &VerdaleScreenModel::restartFromNote);
    connect(m_delegate, &VerdaleRowDelegate::toggleClicked, this, [this] {
        // Toggling redraws the rows at once, so the walk goes over a copy of them.
        const QList<VerdaleScreenModel::Row> rows = m_rows->rows();
        // The handler gets no row id, so the toggle is found by its kind. A collapsed toggle has
        // expanded false and so asks the model to show the earlier tasks.
        for (const VerdaleScreenModel::Row &row : rows) {
            if (row.kind == VerdaleScreenModel::Row::Kind::earlierToggle) {
                m_model->setShowsEarlier(!row.expanded);
                return;
            }
        }
    });
    connect(m_delegate, &VerdaleRowDelegate::menuRequested, this, &VerdaleScreenView::showMenu);
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);
    return page;
}

// Copies the whole state into both pages, the hidden one included, so switching pages never shows
// old values. It must stay cheap to call, since it runs on each changed signal; a state equal to
// the last one returns at once.
void VerdaleScreenView::render()
{
    const VerdaleScreenModel::State state = m_model->state();
    // Before the first render m_shown is just a default state, which could equal the model's. The
    // flag makes sure that the first pass still fills the widgets.
    if (m_rendered && state == m_shown)
        return;
    // Signed in from the keys, they go on to the tasks: the stack would give them to the signed-in
    // page's first control, Sign out.
    QWidget *focus = QApplication::focusWidget();
    // Worked out before the page changes, because hiding the sign-in page moves the focus off its
    // widgets and the answer would be lost. The focus must lie within the sign-in page; a focus
    // elsewhere in the program is left where it is.
    const bool signedInFromTheKeys = state.isSignedIn && m_pages->currentIndex() == 0 && focus &&
                                     m_pages->currentWidget()->isAncestorOf(focus);
    m_pages->setCurrentIndex(state.isSignedIn ? 1 : 0);

    // Exactly one of these two is shown.
    setShown(m_waiting, state.isWaitingForBrowser);
    setShown(m_choices, !state.isWaitingForBrowser);
    m_disclosure->setArrowType(state.showsPasswordForm ? Qt::DownArrow : Qt::RightArrow);
    setShown(m_form, state.showsPasswordForm);
    // Only what the model changed on its own is written back: typing keeps its cursor.
    if (m_email->text() != state.email)
        m_email->setText(state.email);
    if (m_password->text() != state.password)
        m_password->setText(state.password);
    m_signIn->setText(state.signInTitle);
    m_signIn->setEnabled(state.canSignIn);
    m_signInError->setText(state.signInError.value_or(QString()));
    // Comes after setText, as the height depends on the new text.
    fitHeight(m_signInError);
    setShown(m_signInError, state.signInError.has_value());
    m_keyringNote->setText(state.keyringNote);
    fitHeight(m_keyringNote);

    m_account->setText(state.account);
    m_syncLine->setText(state.syncLine);
    // Disabled during a load, so a click can't ask for a second refresh.
    m_refresh->setEnabled(!state.isLoading);
    setShown(m_refreshSpinner, state.isLoading);
    m_refresh->setIcon(state.isLoading
                           ? QIcon()
                           : SymbolProvider::icon(QStringLiteral("arrow.clockwise"), ColorRole::secondary));
    m_accountNoticeText->setText(state.accountNotice.value_or(QString()));
    setShown(m_accountNotice, state.accountNotice.has_value());
    m_webTimerNoticeText->setText(state.webTimerNotice.value_or(QString()));
    setShown(m_webTimerNotice, state.webTimerNotice.has_value());
    m_keyringNoticeText->setText(state.keyringNotice.value_or(QString()));
    setShown(m_keyringNotice, state.keyringNotice.has_value());
    // An error takes the place of the whole list. The rows are still updated below, so they are
    // current when the error clears.
    m_content->setCurrentIndex(state.loadError ? 0 : 1);
    m_loadErrorText->setText(state.loadError.value_or(QString()));
    m_rows->setRows(state.rows);
    // Done once the page is current and the rows are in place, so the keys arrive on a filled
    // list.
    if (signedInFromTheKeys)
        m_list->setFocus(Qt::OtherFocusReason);
    const bool first = !m_rendered;
    // Stored before renderSymbols, which reads the loading flag from m_shown, and before the
    // confirmation, so that a render set off from there compares with the state just shown.
    m_shown = state;
    m_rendered = true;
    // The first pass also draws the symbols that don't depend on the state; after that they are
    // redrawn only when the palette changes.
    if (first)
        renderSymbols();
    updateConfirmation(state.confirmStartTitle);
}

// Redraws the symbols whose colour comes from the palette. It is called by the first render and by
// changeEvent, and it needs m_shown to be set already.
void VerdaleScreenView::renderSymbols()
{
    m_google->setIcon(
        SymbolProvider::icon(QStringLiteral("globe"), Theme::prominentLabel(ColorRole::accent, palette())));
    // During a load the spinner stands in the button, so the icon stays empty; render puts it back
    // when the load ends.
    if (!m_shown.isLoading)
        m_refresh->setIcon(SymbolProvider::icon(QStringLiteral("arrow.clockwise"), ColorRole::secondary));
    setSymbol(m_loadErrorSymbol, QStringLiteral("wifi.exclamationmark"), ColorRole::secondary,
              unavailableSymbolPixels);
    // Finds the symbols of all the notices by their shared name and draws each one again from the
    // properties setSymbol left on it. The labels are square, so the width is the pixel size.
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("noticeSymbol")))
        setSymbol(label, label->property("symbolName").toString(),
                  ColorRole(label->property("symbolRole").toInt()), label->width());
}

// Brings the confirmation box in line with the model's title. No title closes an open box, a title
// with a box open just renames the button, and a title without a box opens a new one. Repeated
// renders therefore never stack up boxes.
void VerdaleScreenView::updateConfirmation(const std::optional<QString> &title)
{
    if (!title) {
        if (m_confirmation) {
            // Gone from the model (confirmed, or the screen changed): the box goes without answering.
            QMessageBox *box = m_confirmation;
            // The member is cleared and the connection cut before the close. Closing the box would
            // otherwise send finished, and the handler below would tell the model that the user
            // had cancelled.
            m_confirmation = nullptr;
            box->disconnect(this);
            box->close();
            box->deleteLater();
        }
        return;
    }
    if (m_confirmation) {
        // The title can hold a task's name, and Qt would read an ampersand in it as a shortcut
        // mark.
        m_confirmButton->setText(withoutMnemonic(*title));
        return;
    }
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("doubleStartConfirmation"));
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(doubleStartTitleText);
    box->setText(doubleStartTitleText);
    box->setInformativeText(doubleStartMessageText);
    m_confirmButton = box->addButton(withoutMnemonic(*title), QMessageBox::AcceptRole);
    m_confirmButton->setObjectName(QStringLiteral("confirmStartButton"));
    QPushButton *cancel = box->addButton(cancelText, QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelStartButton"));
    // Return starts the session, while Escape and closing the window count as Cancel.
    box->setDefaultButton(m_confirmButton);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    // Runs when the user answers. The view is the connection's context, which is what lets
    // updateConfirmation cut it with a single disconnect.
    connect(box, &QMessageBox::finished, this, [this, box] {
        // Any answer but the first button starts nothing.
        const bool confirmed = box->clickedButton() == m_confirmButton;
        // Cleared before the model hears the answer. If the model then drops the title and a
        // render follows, updateConfirmation finds no box to close and simply returns.
        m_confirmation = nullptr;
        box->deleteLater();
        if (confirmed)
            m_model->confirmStart();
        else
            m_model->cancelStart();
    });
    // Set before the box opens, so a render in the meantime renames this box instead of creating
    // another. The call to open returns at once, and the answer comes through finished.
    m_confirmation = box;
    box->open();
}

// Opens the menu of the row with this id below the given control, whose rectangle is in the list
// viewport's coordinates. An id that is no longer in the rows does nothing. Any earlier menu is
// deleted first, so there is one at a time.
void VerdaleScreenView::showMenu(const QString &id, const QRect &control)
{
    const int index = m_rows->indexOf(id);
    if (index < 0)
        return;
    delete m_menu;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A std::function, because the lambda has to call itself for the nested pin menu and a plain
    // lambda can't name itself. Capturing by reference is enough, as it runs only before showMenu
    // returns.
    const std::function<void(QMenu *, const QList<MenuItem> &)> fill = [&](QMenu *into,
                                                                           const QList<MenuItem> &items) {
        for (const MenuItem &item : items) {
            switch (item.kind) {
            case MenuItem::Kind::section:
                into->addSection(item.label);
                break;
            case MenuItem::Kind::divider:
                into->addSeparator();
                break;
            case MenuItem::Kind::pinMenu: {
                QMenu *sub = into->addMenu(withoutMnemonic(item.label));
                sub->setObjectName(QStringLiteral("pinMenu"));
                fill(sub, item.items);
                break;
            }
            // Any kind without a case above becomes an entry that can be chosen, and its choice
            // goes to the model.
            default: {
                QAction *action = into->addAction(withoutMnemonic(item.label));
                action->setObjectName(actionName(item));
                if (!item.symbol.isEmpty())
                    action->setIcon(SymbolProvider::icon(item.symbol, ColorRole::primary));
                QPointer<VerdaleScreenModel> target(m_model);
                // The id and the item are captured by value. The popup returns at once and the
                // rows may be replaced while the menu is open, so a reference into them could be
                // stale by the time of the click.
                connect(action, &QAction::triggered, m_model, [target, id, item] {
                    if (target)
                        target->choose(id, item);
                });
                break;
            }
            }
        }
    };
    fill(menu, m_rows->row(index).menu);
    m_menu = menu;
    // Two pixels below the control's last row: a control with top 40 and height 24 ends at 63, so
    // the menu starts at 65, and is then mapped to the screen.
    menu->popup(m_list->viewport()->mapToGlobal(control.bottomLeft() + QPoint(0, 2)));
}

// Gives the rectangle of one part of a row in viewport coordinates, computed by the delegate's own
// geometry, so it matches what that geometry lays out. An unknown id gives an empty rectangle,
// except for the toggle, which is looked up by its kind instead.
QRect VerdaleScreenView::rowPartRect(const QString &id, VerdaleRowDelegate::Part part) const
{
    int index = m_rows->indexOf(id);
    if (index < 0 && part == VerdaleRowDelegate::Part::toggle) {
        for (int i = 0; i < m_rows->rowCount(); ++i) {
            if (m_rows->row(i).kind == VerdaleScreenModel::Row::Kind::earlierToggle)
                index = i;
        }
    }
    if (index < 0)
        return {};
    const QRect rect = m_list->visualRect(m_rows->index(index));
    const VerdaleRowDelegate::Geometry g = VerdaleRowDelegate::geometry(m_rows->row(index), rect);
    switch (part) {
    case VerdaleRowDelegate::Part::primary:
        return g.primary;
    case VerdaleRowDelegate::Part::menu:
        return g.menu;
    case VerdaleRowDelegate::Part::noteButton:
        return g.noteButton;
    case VerdaleRowDelegate::Part::toggle:
        // The whole card counts as the toggle, not just a spot on it.
        return g.card;
    // No particular part was asked for, so the whole row's rectangle is returned below.
    case VerdaleRowDelegate::Part::none:
        break;
    }
    return rect;
}

// Tells the model each time the screen is shown, not only the first time.
void VerdaleScreenView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->shown();
}

// A palette change that arrives before the first render is ignored: the widgets may not exist yet,
// and the first render draws the symbols anyway.
void VerdaleScreenView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Symbols are tinted pixmaps: draw them again in the new palette.
    if (event->type() == QEvent::PaletteChange && m_rendered)
        renderSymbols();
}

// Gives the list its keyboard actions. Returning true keeps the key from the list; other keys,
// such as the arrows, go on to it and move the current row as usual.
bool VerdaleScreenView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        // With no current row there is nothing to act on, so the list gets the key.
        if (!current.isValid())
            return false;
        const VerdaleScreenModel::Row &row = m_rows->row(current.row());
        // Tasks and habits have a primary action and a menu. The toggle is handled apart, and on
        // other rows these keys are swallowed without effect.
        const bool item = row.kind == VerdaleScreenModel::Row::Kind::task ||
                          row.kind == VerdaleScreenModel::Row::Kind::habit;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (row.kind == VerdaleScreenModel::Row::Kind::earlierToggle)
                m_model->setShowsEarlier(!row.expanded);
            else if (item)
                m_model->primary(row.id);
            return true;
        case Qt::Key_Menu:
            // The menu key has no click position, so the menu is anchored to the area that covers
            // both of the row's controls. It opens below the lower of the two, at the left edge of
            // the leftmost.
            if (item)
                showMenu(row.id, rowPartRect(row.id, VerdaleRowDelegate::Part::primary)
                                     .united(rowPartRect(row.id, VerdaleRowDelegate::Part::menu)));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace stillwick
