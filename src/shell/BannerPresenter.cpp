/*
 * Shows a short notice in one reused floating window and hides it when its time is up or its
 * button is pressed. show() drops the old timer, builds the panel if there is none, sets its
 * window flags, fills in the content, places it and starts a new timer. The content must be set
 * before the placing, since the height follows the text. The view keeps two display times, when it
 * came on view and when its content last changed, and its event filter uses them to hold back
 * presses that came too early. Small helpers find and tint the symbol and shorten the message.
 */
#include "BannerPresenter.h"

#include "platform/Clock.h"
#include "platform/KeyboardActivity.h"
#include "shell/InputPolicy.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>

namespace stillwick {
namespace {

constexpr int innerMargin = 14;
constexpr qreal cornerRadius = 14;
constexpr int messageLines = 3;

// The freedesktop icons that stand for the banner's symbols.
QString iconName(const QString &symbol)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("eye.slash"), QStringLiteral("view-conceal-symbolic")},
        {QStringLiteral("hand.raised"), QStringLiteral("action-unavailable-symbolic")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("emblem-default-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-default-symbolic")},
    };
    return names.value(symbol, QStringLiteral("image-missing-symbolic"));
}

bool isDark(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so this splits it in the middle: a window colour of 127 is
    // dark, one of 128 is light.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor withAlpha(QColor color, qreal alpha)
{
    // Scales the alpha the colour already has instead of replacing it: 0.5 scaled by 0.65 gives
    // 0.325.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

// Orange, the colour of warnings, in its light or dark-palette form.
QColor orange(const QPalette &palette)
{
    return isDark(palette) ? QColor(0xf5, 0x82, 0x2a) : QColor(0xc0, 0x4a, 0x00);
}

// The theme's icon, else Adwaita's file directly: without a desktop (offscreen) Qt knows no theme.
QIcon symbolIcon(const QString &symbol)
{
    const QString name = iconName(symbol);
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    // The folders are tried in Qt's order of priority and the first match wins. The icon may lie
    // under any context folder, so they are searched one by one.
    for (const QString &base : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QDir scalable(base + QStringLiteral("/icons/Adwaita/scalable"));
        for (const QString &context : scalable.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString file =
                scalable.filePath(context + QLatin1Char('/') + name + QStringLiteral(".svg"));
            if (QFileInfo::exists(file))
                return QIcon(file);
        }
    }
    return {};
}

QPixmap tintedSymbol(const QString &symbol, int size, const QColor &color, qreal dpr)
{
    const QIcon icon = symbolIcon(symbol);
    QPixmap pixmap = icon.pixmap(QSize(size, size), dpr);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the icon's alpha and replaces its colour, so the shape stays and takes the
    // tint. The rectangle is in device pixels while the painter works in logical ones: at a ratio
    // of 2 a symbol of 20 is filled with 40 by 40, which covers it, and the rest is clipped.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

int lineCount(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    int count = 0;
    // Each line must get its width before the next is created, since the next one starts where
    // this one stopped.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return count;
}

// The text cut to `lines` lines of `width`, ending in an ellipsis when it had more.
QString limitLines(const QString &text, const QFont &font, int width, int lines)
{
    if (lineCount(text, font, width) <= lines)
        return text;
    const QChar ellipsis(0x2026);
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        // Searches for the longest start of the text that fits together with the ellipsis.
        // Rounding the middle up makes the loop end: with low 4 and high 5 it tries 5, and either
        // low becomes 5 or high becomes 4, while rounding down would try 4 for ever. The ellipsis
        // is measured too, as it can push the text onto one more line.
        const qsizetype middle = (low + high + 1) / 2;
        if (lineCount(text.left(middle).trimmed() + ellipsis, font, width) <= lines)
            low = middle;
        else
            high = middle - 1;
    }
    return text.left(low).trimmed() + ellipsis;
}

} // namespace

// The banner window: symbol, title, message and the optional action button.
class BannerView : public QWidget {
public:
    explicit BannerView(KeyboardActivity &keyboard) : m_keyboard(keyboard)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFixedWidth(BannerPresenter::width);
        setObjectName(QStringLiteral("banner"));

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(innerMargin, innerMargin, innerMargin, innerMargin);
        column->setSpacing(8);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        m_symbol = new QLabel;
        m_symbol->setObjectName(QStringLiteral("bannerSymbol"));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = new QLabel;
        m_title->setObjectName(QStringLiteral("bannerTitle"));
        m_message = new QLabel;
        m_message->setObjectName(QStringLiteral("bannerMessage"));
        m_message->setWordWrap(true);
        QFont headline = font();
        headline.setBold(true);
        m_title->setFont(headline);
        QFont callout = font();
        // The message is a little smaller than the title, but not below 8 points: a 10-point font
        // gives 9.2, an 8-point one stays at 8.
        callout.setPointSizeF(std::max(8.0, callout.pointSizeF() * 0.92));
        m_message->setFont(callout);
        texts->addWidget(m_title);
        texts->addWidget(m_message);
        row->addWidget(m_symbol, 0, Qt::AlignVCenter);
        row->addLayout(texts, 1);
        column->addLayout(row);
        m_action = new QPushButton;
        m_action->setObjectName(QStringLiteral("bannerAction"));
        m_action->setProperty("buttonStyle", QStringLiteral("bordered"));
        m_action->setProperty("controlSize", QStringLiteral("small"));
        m_action->setFocusPolicy(Qt::NoFocus);
        column->addWidget(m_action, 0, Qt::AlignLeft);
        QObject::connect(m_action, &QPushButton::clicked, this, [this] {
            if (onAction)
                onAction();
        });
        // Filtering the button's events lets a press be dropped before the button sees it, so no
        // click follows.
        m_action->installEventFilter(this);
    }

    // A newer banner took this one's place: what it offers now has not been seen yet.
    void cameUp() { m_cameUpAt = m_keyboard.readDisplayTime(); }

    void setContent(const BannerContent &content, bool translucent)
    {
        m_translucent = translucent;
        const QPalette pal = palette();
        QFont title2 = font();
        title2.setPointSizeF(title2.pointSizeF() * 1.31);
        const int symbolSize = QFontMetrics(title2).height();
        m_symbol->setFixedSize(symbolSize, symbolSize);
        m_symbol->setPixmap(tintedSymbol(content.symbolName, symbolSize, orange(pal), devicePixelRatioF()));
        m_title->setText(content.title);
        // What is left beside the symbol: the width less both margins, the symbol and the row's
        // spacing of 12. With a symbol of 20 that is 320 - 28 - 20 - 12 = 260. When the margins or
        // the spacing change this sum must follow, or the message is measured for the wrong width.
        const int textWidth = BannerPresenter::width - 2 * innerMargin - symbolSize - 12;
        m_message->setText(limitLines(content.message, m_message->font(), textWidth, messageLines));
        QPalette secondary = m_message->palette();
        secondary.setColor(QPalette::WindowText, withAlpha(pal.color(QPalette::WindowText), 0.65));
        m_message->setPalette(secondary);
        // A button needs both a title and something to call. show() applies the same test to
        // decide whether the window takes clicks, so the two must stay alike.
        const bool hasAction = content.actionTitle.has_value() && content.action;
        m_action->setVisible(hasAction);
        m_action->setText(hasAction ? *content.actionTitle : QString());
        // The layout needs the new texts before the height can follow them.
        layout()->invalidate();
        layout()->activate();
        resize(BannerPresenter::width, heightForWidth(BannerPresenter::width) > 0
                                           ? heightForWidth(BannerPresenter::width)
                                           : sizeHint().height());
        update();
    }

    std::function<void()> onAction;

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Made anew when its flags change.
        if (windowHandle())
            windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == windowHandle() && event->type() == QEvent::Expose) {
            // Time counts from when the window really comes on view, not from show(). Further
            // expose events while it stays on view leave both times alone; going out of view
            // clears the first, so the next appearance starts afresh.
            if (!windowHandle()->isExposed()) {
                m_onViewSince.reset();
            } else if (!m_onViewSince) {
                m_onViewSince = m_keyboard.readDisplayTime();
                m_cameUpAt = m_onViewSince;
            }
            return false;
        }
        // Only events from the window system are judged; clicks made by the program itself pass.
        if (watched != m_action || !event->spontaneous())
            return false;
        switch (event->type()) {
        // The second press of a quick pair arrives as a double click, so it is judged like the
        // first.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const qint64 time = m_keyboard.timeOf(static_cast<QMouseEvent *>(event)->timestamp());
            m_swallowing =
                InputPolicy::click(time, m_onViewSince, m_cameUpAt) == InputPolicy::Input::clickUnseen;
            return m_swallowing;
        }
        case QEvent::MouseButtonRelease:
            // The flag is handed back and cleared in one step, so one held press takes away just
            // one release.
            return std::exchange(m_swallowing, false);
        default:
            return false;
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPalette pal = palette();
        const QColor separator = withAlpha(pal.color(QPalette::WindowText), 0.12);
        if (m_translucent) {
            painter.setRenderHint(QPainter::Antialiasing);
            // Source mode writes the transparent pixels as they are; with SourceOver they would
            // change nothing and the old picture would stay.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            QPainterPath shape;
            // Half of the 0.5 pen on each side, so the outline lies wholly inside the window.
            shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius,
                                 cornerRadius);
            painter.fillPath(shape, withAlpha(pal.color(QPalette::Base), 0.92));
            painter.setPen(QPen(separator, 0.5));
            painter.drawPath(shape);
        } else {
            // Without a compositor a translucent window shows black corners: stay opaque and square.
            painter.fillRect(rect(), pal.color(QPalette::Base));
            painter.setPen(QPen(separator, 1));
            // An outline drawn with a pen of 1 reaches one pixel past the rectangle's width and
            // height, hence the -1, which keeps the right and bottom edges in view.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    QLabel *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_action = nullptr;
    bool m_translucent = false;
    KeyboardActivity &m_keyboard;
    std::optional<qint64> m_onViewSince;
    std::optional<qint64> m_cameUpAt;
    // A press held back: its release goes the same way.
    bool m_swallowing = false;
};

BannerPresenter::BannerPresenter(Clock &clock, KeyboardActivity &keyboard, std::function<bool()> compositing,
                                 QObject *parent)
    : QObject(parent), m_clock(clock), m_keyboard(keyboard), m_compositing(std::move(compositing))
{
}

BannerPresenter::~BannerPresenter()
{
    m_dismissTask.reset();
    // The panel is made without a parent, so it is deleted here. The pointer is null if the panel
    // is already gone, and deleting null does nothing.
    delete m_panel.data();
}

QWidget *BannerPresenter::panel() const
{
    return m_panel.data();
}

bool BannerPresenter::isShown() const
{
    return m_panel && m_panel->isVisible();
}

void BannerPresenter::show(const Content &content, double duration)
{
    // An older timer must never hide this banner.
    m_dismissTask.reset();

    const bool translucent = m_compositing && m_compositing();
    if (!m_panel) {
        m_panel = new BannerView(m_keyboard);
        if (translucent)
            m_panel->setAttribute(Qt::WA_TranslucentBackground);
    }
    const bool hasAction = content.actionTitle.has_value() && content.action;
    // Kept out of the window manager's hands: a managed window, even one kept above, stays on
    // its workspace and under a focused full-screen window (openbox, KWin); this one shows on
    // every workspace, over full-screen windows, and out of the window cycle.
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint;
    if (!hasAction)
        flags |= Qt::WindowTransparentForInput; // click-through
    // Flags are set only when they differ, as when a banner with a button follows one without, so
    // a plain change of text does not hide the window.
    if (m_panel->windowFlags() != flags)
        m_panel->setWindowFlags(flags); // hides the window; shown again below

    QPointer<BannerPresenter> self(this);
    m_panel->onAction = [action = content.action, self] {
        if (action)
            action();
        if (self)
            self->dismiss();
    };
    m_panel->setContent(content, translucent);
    // Needed for a banner already on view, where no new exposure would restart the time.
    m_panel->cameUp();
    position();
    m_panel->show();
    m_panel->raise();

    m_dismissTask = m_clock.callAfter(duration, [self] {
        if (self)
            self->dismiss();
    });
}

void BannerPresenter::dismiss()
{
    m_dismissTask.reset();
    if (m_panel)
        m_panel->hide();
}

QPoint BannerPresenter::placement(const QRect &available, const QSize &size)
{
    // Adds x and width because QRect::right() is one pixel short of the edge. A banner of 320 by
    // 90 on a usable area of 1920 by 1050 at (0, 30) goes to x = 1920 - 320 - 16 = 1584 and y = 30
    // + 16 = 46.
    return {available.x() + available.width() - size.width() - margin, available.y() + margin};
}

void BannerPresenter::position()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return; // no screen at all: it stays where it last stood
    m_panel->setScreen(screen);
    m_panel->move(placement(screen->availableGeometry(), m_panel->size()));
}

} // namespace stillwick
