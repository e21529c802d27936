#include "FormParts.h"

#include "PageKeys.h"
#include "SymbolProvider.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace stillwick {

FormPage::FormPage(QScrollArea *scroll) : m_scroll(scroll)
{
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(this);
    m_scroll->viewport()->installEventFilter(this);
}

int FormPage::heightForWidth(int width) const
{
    if (!layout())
        return QWidget::heightForWidth(width);
    // A form layout's height for a width can fall short of its rows' minimum heights.
    return qMax(layout()->totalHeightForWidth(width), layout()->totalMinimumSize().height());
}

bool FormPage::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A row shown or hidden, a text changed: the layouts below have measured again.
    if (event->type() == QEvent::LayoutRequest)
        fit();
    return handled;
}

bool FormPage::eventFilter(QObject *watched, QEvent *event)
{
    // A new width, the window's or a scroll bar's coming or going, wraps the texts anew.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        m_remeasures = 0;
        fit();
    }
    return false;
}

void FormPage::fit()
{
    // After the nested layouts have settled: their heights for a width are fresh only then.
    if (m_fitPending)
        return;
    m_fitPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitPending = false;
            fitNow();
        },
        Qt::QueuedConnection);
}

void FormPage::reveal(QWidget *widget)
{
    m_revealed = widget;
    fit();
}

void FormPage::fitNow()
{
    // Wrapped texts know their height only once laid out at the new width: lay out and measure
    // again until the height holds.
    for (int pass = 0; pass < 3; ++pass) {
        if (layout())
            layout()->activate();
        const QSize viewport = m_scroll->viewport()->size();
        const QSize wanted(viewport.width(), qMax(viewport.height(), heightForWidth(viewport.width())));
        if (wanted == size())
            break;
        resize(wanted);
    }
    // A form layout keeps one set of row heights for two widths (its preferred one and the last
    // it was asked about), so a section that grew at one width can lay its rows out with the
    // other's heights and cut a text. Then, and only then, every layout measures again, which
    // brings one more fit (twice at most): a page laid out right asks for nothing and rests until
    // the next change. A text that cannot have its height (one held short) is left as it is
    // until its width or the height it wants changes, so that it takes no remeasure from the
    // texts cut by a later change.
    if (textsWhole()) {
        m_remeasures = 0;
    } else if (m_remeasures < maximumRemeasures) {
        ++m_remeasures;
        for (QWidget *child : findChildren<QWidget *>()) {
            child->ensurePolished();
            child->updateGeometry();
        }
        return;
    } else {
        m_leftCut = cutTexts();
    }
    // The rows have their places now.
    if (QWidget *revealed = std::exchange(m_revealed, nullptr); revealed && revealed->isVisibleTo(this))
        m_scroll->ensureWidgetVisible(revealed);
}

QHash<const QWidget *, QSize> FormPage::cutTexts() const
{
    QHash<const QWidget *, QSize> cut;
    if (!isVisible())
        return cut;
    for (const QWidget *child : findChildren<QWidget *>()) {
        if (!child->layout() && child->hasHeightForWidth() && child->isVisibleTo(this) &&
            child->height() < child->heightForWidth(child->width()))
            cut.insert(child, QSize(child->width(), child->heightForWidth(child->width())));
    }
    return cut;
}

bool FormPage::textsWhole() const
{
    const QHash<const QWidget *, QSize> cut = cutTexts();
    for (auto text = cut.cbegin(); text != cut.cend(); ++text) {
        if (m_leftCut.value(text.key()) != text.value())
            return false;
    }
    return true;
}

} // namespace stillwick

namespace stillwick::FormParts {
namespace {

// Passes a wheel turn over the control on to the widgets around it, as if the control had none
// of its own.
class WheelPassesOn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        event->ignore();
        return true;
    }
};

} // namespace

QLabel *label(const QString &text, FontRole font, ColorRole role, bool wraps)
{
    auto *l = new QLabel(text);
    l->setFont(Theme::font(font));
    l->setWordWrap(wraps);
    l->setTextFormat(Qt::PlainText);
    Theme::setTextRole(l, role);
    return l;
}

QLabel *symbol(const QString &name, ColorRole role, int pixels)
{
    auto *l = new QLabel;
    l->setPixmap(SymbolProvider::icon(name, role).pixmap(pixels, pixels));
    l->setFixedSize(pixels, pixels);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    Theme::setTextRole(line, ColorRole::separator);
    return line;
}

QToolButton *iconButton(const QString &symbolName, ColorRole role, const QString &help)
{
    auto *b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(SymbolProvider::icon(symbolName, role));
    b->setToolTip(help);
    b->setAccessibleName(help);
    b->setCursor(Qt::ArrowCursor);
    return b;
}

QGroupBox *section(const QString &title, const QString &objectName, QFormLayout **rows)
{
    auto *box = new QGroupBox(title);
    box->setObjectName(objectName);
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(8);
    *rows = form;
    return box;
}

void shareLabelColumn(const QList<QFormLayout *> &forms)
{
    QList<QWidget *> labels;
    int widest = 0;
    for (QFormLayout *form : forms) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
            if (!item || !item->widget())
                continue;
            // Measured without the width given last time.
            item->widget()->setMinimumWidth(0);
            labels.append(item->widget());
            widest = std::max(widest, item->widget()->sizeHint().width());
        }
    }
    for (QWidget *label : labels)
        label->setMinimumWidth(widest);
}

QHBoxLayout *buttonBar()
{
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(8);
    return bar;
}

QWidget *withFooter(QGroupBox *box, QLabel **footer, const QString &text)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(box);
    QLabel *f = label(text, FontRole::caption, ColorRole::secondary, true);
    f->setObjectName(box->objectName() + QStringLiteral("Footer"));
    f->setContentsMargins(6, 0, 6, 0);
    column->addWidget(f);
    if (footer)
        *footer = f;
    return holder;
}

void oneTabStop(QButtonGroup *group)
{
    const auto follow = [group] {
        const QList<QAbstractButton *> buttons = group->buttons();
        QAbstractButton *stop = group->checkedButton();
        if (!stop && !buttons.isEmpty())
            stop = buttons.first();
        for (QAbstractButton *button : buttons) {
            const Qt::FocusPolicy policy = button->focusPolicy();
            button->setFocusPolicy(button == stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                  : Qt::FocusPolicy(policy & ~Qt::TabFocus));
        }
    };
    QObject::connect(group, &QButtonGroup::buttonToggled, group, [follow](QAbstractButton *, bool checked) {
        if (checked)
            follow();
    });
    follow();
}

void keepValueFromPage(QWidget *control)
{
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelPassesOn(control));
    PageKeys::keepValue(control);
}

void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Later: the widget may hold the button whose click led here.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clear(inner);
        }
        delete item;
    }
}

} // namespace stillwick::FormParts
