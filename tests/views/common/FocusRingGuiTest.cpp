// The keyboard's focus marked on every kind of control, light and dark: a ring in the accent
// just outside it with a gap of the window between. The style's own mark was a faint line
// inside, lost on a button filled with the accent, and the style sheet's tool buttons had none.
#include "FormTestSupport.h"
#include "GuiTestSupport.h"
#include "KeyboardFocus.h"
#include "views/common/FocusRing.h"
#include "views/session/ModeCardButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <= tolerance;
}

QPushButton *button(const QString &name, ButtonStyle style, ControlSize size, ColorRole tint)
{
    auto *b = new QPushButton(name);
    b->setObjectName(name);
    Theme::styleButton(b, style, size, tint);
    return b;
}

} // namespace

TEST(FocusRing, MarksEveryKindOfControlTheKeysReach)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useFixedLook(dark);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        QList<QWidget *> controls{
            button(QStringLiteral("filled"), ButtonStyle::prominent, ControlSize::large, ColorRole::accent),
            button(QStringLiteral("green"), ButtonStyle::prominent, ControlSize::large, ColorRole::green),
            button(QStringLiteral("tinted"), ButtonStyle::bordered, ControlSize::regular, ColorRole::accent),
            button(QStringLiteral("plain"), ButtonStyle::borderless, ControlSize::regular,
                   ColorRole::primary),
            button(QStringLiteral("link"), ButtonStyle::link, ControlSize::regular, ColorRole::accent),
        };
        auto *tool = new QToolButton;
        tool->setObjectName(QStringLiteral("tool"));
        tool->setAutoRaise(true);
        tool->setText(QStringLiteral("Pause"));
        Theme::styleButton(tool, ButtonStyle::borderless, ControlSize::regular, ColorRole::primary);
        auto *card = new ModeCardButton;
        card->setObjectName(QStringLiteral("card"));
        card->setContent(QStringLiteral("Deep work"), QStringLiteral("50m"), QStringLiteral("target"),
                         ColorRole::purple, true);
        auto *stepper = new QSpinBox;
        stepper->setObjectName(QStringLiteral("stepper"));
        auto *box = new QCheckBox(QStringLiteral("Play sounds"));
        box->setObjectName(QStringLiteral("check"));
        auto *menu = new QComboBox;
        menu->setObjectName(QStringLiteral("menu"));
        menu->addItem(QStringLiteral("Focus"));
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("field"));
        controls << tool << card << stepper << box << menu << field;
        for (QWidget *control : std::as_const(controls))
            column->addWidget(control, 0, Qt::AlignLeft);
        // A dialog's buttons: the box hands the focus on to its first one, and each is marked alone.
        auto *buttons = new QDialogButtonBox;
        buttons->setObjectName(QStringLiteral("buttons"));
        QPushButton *accept = buttons->addButton(QStringLiteral("Open Link"), QDialogButtonBox::AcceptRole);
        accept->setObjectName(QStringLiteral("accept"));
        QPushButton *reject = buttons->addButton(QStringLiteral("Keep"), QDialogButtonBox::RejectRole);
        reject->setObjectName(QStringLiteral("reject"));
        column->addWidget(buttons, 0, Qt::AlignLeft);
        controls << accept << reject;
        window.show();
        settle();

        const QColor accent = Theme::color(ColorRole::accent, window.palette());
        const QColor ground = window.palette().color(QPalette::Window);
        for (QWidget *control : std::as_const(controls)) {
            SCOPED_TRACE(control->objectName().toStdString());
            ASSERT_TRUE(tabTo(control));
            settle();
            const QImage picture = window.grab().toImage();
            const QRect r(control->mapTo(&window, QPoint(0, 0)), control->size());
            const QPoint middle = r.center();
            // Each side's middle: the ring 3 pixels out, the window 1 pixel out.
            const QPoint ring[] = {{middle.x(), r.top() - 3},
                                   {middle.x(), r.bottom() + 3},
                                   {r.left() - 3, middle.y()},
                                   {r.right() + 3, middle.y()}};
            for (const QPoint &at : ring)
                EXPECT_TRUE(near(picture.pixelColor(at), accent))
                    << at.x() << "," << at.y() << " " << picture.pixelColor(at).name().toStdString();
            EXPECT_TRUE(near(picture.pixelColor(middle.x(), r.top() - 1), ground)) << "a gap";
            EXPECT_TRUE(near(picture.pixelColor(r.left() - 1, middle.y()), ground)) << "a gap";
            EXPECT_TRUE(FocusRing::shown() && FocusRing::shown()->target() == control);
        }

        // A press of the mouse takes the ring away; focus given by a click shows none.
        const QPoint inside = controls.first()->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, inside, controls.first()->mapToGlobal(inside),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(controls.first(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, inside, controls.first()->mapToGlobal(inside),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(controls.first(), &release);
        EXPECT_EQ(FocusRing::shown(), nullptr);
        const QImage after = window.grab().toImage();
        const QRect r = controls.first()->geometry();
        EXPECT_TRUE(near(after.pixelColor(r.center().x(), r.top() - 3), ground));
    }
}

// At the window's edge the ring keeps inside the window, and follows its control when the
// layout moves it.
TEST(FocusRing, KeepsInsideTheWindowAndFollowsItsControl)
{
    useFixedLook();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *spacer = new QWidget;
    spacer->setFixedHeight(0);
    column->addWidget(spacer);
    QPushButton *start =
        button(QStringLiteral("start"), ButtonStyle::prominent, ControlSize::large, ColorRole::accent);
    column->addWidget(start);
    window.resize(200, 60);
    window.show();
    settle();
    ASSERT_TRUE(tabTo(start));
    settle();
    ASSERT_NE(FocusRing::shown(), nullptr);
    EXPECT_TRUE(window.rect().contains(FocusRing::shown()->geometry()));

    spacer->setFixedHeight(30);
    window.resize(200, 120);
    settle();
    ASSERT_NE(FocusRing::shown(), nullptr);
    EXPECT_EQ(FocusRing::shown()->geometry().top(), start->geometry().top() - 4);
}

// A key typed into a field, then a click on Add, whose click puts the keys back in the field: the
// window system reports both at once, as on a busy desktop, and the app handles them in one pass
// of its event loop. The focus the click gave is the pointer's, and shows no ring.
TEST(FocusRing, AFocusMoveAClickMakesRightAfterAKeyShowsNoRing)
{
    useFixedLook();
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *add = new QPushButton(QStringLiteral("Add"));
    row->addWidget(field);
    row->addWidget(add);
    QObject::connect(add, &QPushButton::clicked, field, [field] { field->setFocus(); });
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    settle();
    ASSERT_EQ(FocusRing::shown(), nullptr);

    QWindow *handle = window.windowHandle();
    const QPointF at = add->mapTo(&window, add->rect().center());
    const QPointF global = window.mapToGlobal(at);
    using Queued = QWindowSystemInterface::AsynchronousDelivery;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<Queued>(handle, type, Qt::Key_A, Qt::NoModifier,
                                                       QStringLiteral("a"));
    QWindowSystemInterface::handleMouseEvent<Queued>(handle, at, global, Qt::LeftButton, Qt::LeftButton,
                                                     QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Queued>(handle, at, global, Qt::NoButton, Qt::LeftButton,
                                                     QEvent::MouseButtonRelease);
    QWindowSystemInterface::flushWindowSystemEvents();
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    ASSERT_EQ(QApplication::focusWidget(), field) << "the click put the keys back";
    EXPECT_EQ(FocusRing::shown(), nullptr);
    settle();
    EXPECT_EQ(FocusRing::shown(), nullptr) << "nor once the event loop went round";
}
