#include "GuiTestSupport.h"
#include "sessions/UuidText.h"
#include "views/session/ModeCardButton.h"
#include "views/session/SessionChooserView.h"

#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

using Style = SessionChooserModel::Style;

class SessionChooserViewTest : public ::testing::Test {
protected:
    SessionChooserViewTest()
    {
        useFixedLook();
        deep = mode(QStringLiteral("Deep work"), 50, ModeKind::focus, ModeTint::purple);
        reading = mode(QStringLiteral("Reading"), 30, ModeKind::focus, ModeTint::teal);
        rest = mode(QStringLiteral("Break"), 5, ModeKind::rest, ModeTint::green);
        f.modes.setModes({deep, reading, rest});
        f.preferences.setPresetDurations({15, 25, 50});
    }

    SessionChooserView *show(Style style, int width)
    {
        model = std::make_unique<SessionChooserModel>(style, f.modes, f.preferences);
        model->onStart = [this](const FocusMode &m, double seconds) { started = {m.name, seconds}; };
        model->onShowMainWindow = [this] { ++mainWindowRequests; };
        window = std::make_unique<QWidget>();
        auto *view = new SessionChooserView(model.get(), window.get());
        window->resize(width, 10);
        view->setFixedWidth(width);
        window->show();
        window->resize(width, view->sizeHint().height());
        view->resize(width, view->sizeHint().height());
        return view;
    }

    template <typename T> T *child(const QString &name) { return window->findChild<T *>(name); }
    QPushButton *button(const QString &name) { return child<QPushButton>(name); }

    ModesFixture f;
    FocusMode deep, reading, rest;
    std::unique_ptr<SessionChooserModel> model;
    std::unique_ptr<QWidget> window;
    std::optional<std::pair<QString, double>> started;
    int mainWindowRequests = 0;
};

QString modeName(const FocusMode &m)
{
    return QStringLiteral("mode/") + uuidText(m.id);
}

} // namespace

TEST_F(SessionChooserViewTest, CompactChipsPresetsStepperAndStart)
{
    show(Style::compact, 256);
    ASSERT_NE(button(modeName(deep)), nullptr);
    ASSERT_NE(button(modeName(rest)), nullptr);
    ASSERT_NE(button(QStringLiteral("newModeButton")), nullptr);
    EXPECT_EQ(child<QPushButton>(QStringLiteral("minusFiveButton")), nullptr);
    EXPECT_EQ(window->findChildren<ModeCardButton *>().size(), 0);
    EXPECT_TRUE(button(modeName(deep))->isChecked()) << "the first mode on appearance";

    QPushButton *start = button(QStringLiteral("startButton"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->accessibleName(), QStringLiteral("Start Deep work \u00b7 50m"));
    EXPECT_EQ(start->width(), 256) << "compact: the full width";

    button(modeName(reading))->click();
    EXPECT_TRUE(button(modeName(reading))->isChecked());
    EXPECT_FALSE(button(modeName(deep))->isChecked());
    EXPECT_EQ(child<QSpinBox>(QStringLiteral("minutesStepper"))->value(), 30);

    button(QStringLiteral("preset/15"))->click();
    EXPECT_EQ(f.modes.mode(reading.id)->defaultMinutes, 15) << "a preset is saved into the mode";
    EXPECT_EQ(child<QSpinBox>(QStringLiteral("minutesStepper"))->value(), 15);

    child<QSpinBox>(QStringLiteral("minutesStepper"))->setValue(42);
    EXPECT_EQ(f.modes.mode(reading.id)->defaultMinutes, 42);
    EXPECT_EQ(child<QSpinBox>(QStringLiteral("minutesStepper"))->suffix(), QStringLiteral(" min"));

    start->click();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->first, QStringLiteral("Reading"));
    EXPECT_DOUBLE_EQ(started->second, 42 * 60.0);

    button(QStringLiteral("newModeButton"))->click();
    EXPECT_EQ(mainWindowRequests, 1);
}

TEST_F(SessionChooserViewTest, OverlayCardsAndFiveMinuteSteps)
{
    SessionChooserView *view = show(Style::overlay, 700);
    EXPECT_EQ(button(QStringLiteral("newModeButton")), nullptr);
    const QList<ModeCardButton *> cards = window->findChildren<ModeCardButton *>();
    ASSERT_EQ(cards.size(), 3);
    for (ModeCardButton *card : cards)
        EXPECT_EQ(card->size(), QSize(148, 116));
    auto *restCard = window->findChild<ModeCardButton *>(modeName(rest));
    ASSERT_NE(restCard, nullptr);
    restCard->click();
    EXPECT_EQ(model->selected().id, rest.id);

    button(QStringLiteral("minusFiveButton"))->click();
    EXPECT_EQ(model->minutes(), 1);
    button(QStringLiteral("plusFiveButton"))->click();
    EXPECT_EQ(model->minutes(), 6);
    EXPECT_EQ(f.modes.mode(rest.id)->defaultMinutes, 6);

    EXPECT_LE(button(QStringLiteral("startButton"))->width(), 320);
    EXPECT_LE(child<QWidget>(QStringLiteral("presetRow"))->width(), 520);
    EXPECT_LE(child<QWidget>(QStringLiteral("modePicker"))->width(), 620);
    savePicture(view, QStringLiteral("chooser-overlay"));
}

// Three modes where the grid has room for four or five columns: the short row stands in the
// middle of the chooser, not in its first columns.
TEST_F(SessionChooserViewTest, AShortGridIsCentred)
{
    for (const Style style : {Style::overlay, Style::compact}) {
        SCOPED_TRACE(style == Style::overlay ? "overlay" : "compact");
        SessionChooserView *view = show(style, 700);
        QCoreApplication::processEvents();
        QRect cells;
        for (QAbstractButton *cell : window->findChildren<QAbstractButton *>()) {
            if (cell->objectName().startsWith(QLatin1String("mode/")) ||
                cell->objectName() == QLatin1String("newModeButton"))
                cells |= QRect(cell->mapTo(view, QPoint(0, 0)), cell->size());
        }
        ASSERT_FALSE(cells.isEmpty());
        EXPECT_NEAR(cells.center().x(), view->rect().center().x(), 1);
        if (style == Style::overlay)
            savePicture(view, QStringLiteral("chooser-overlay-three"));
    }
}

// Minutes typed into the stepper show at once in Start's label and the presets: what Start
// would start is what the chooser says.
TEST_F(SessionChooserViewTest, TypedMinutesShowBeforeTheFieldIsLeft)
{
    show(Style::compact, 256);
    auto *stepper = child<QSpinBox>(QStringLiteral("minutesStepper"));
    auto *field = stepper->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    const auto chosenPresets = [this] {
        QList<qint64> chosen;
        for (const SessionChooserModel::Preset &preset : model->state().presets) {
            if (preset.isChosen)
                chosen.append(preset.minutes);
        }
        return chosen;
    };
    ASSERT_EQ(chosenPresets(), QList<qint64>{50});

    stepper->setFocus();
    field->selectAll();
    for (const QChar digit : {QLatin1Char('1'), QLatin1Char('5')}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + digit.digitValue(), Qt::NoModifier, QString(digit));
        QCoreApplication::sendEvent(stepper, &press);
    }
    EXPECT_EQ(button(QStringLiteral("startButton"))->accessibleName(),
              QStringLiteral("Start Deep work \u00b7 15m"));
    EXPECT_EQ(chosenPresets(), QList<qint64>{15});
    EXPECT_EQ(button(QStringLiteral("preset/15"))->property("stillwickTint").toInt(), int(ColorRole::purple));

    button(QStringLiteral("startButton"))->click();
    ASSERT_TRUE(started);
    EXPECT_DOUBLE_EQ(started->second, 15 * 60.0);
}

TEST_F(SessionChooserViewTest, ComingOnScreenStartsOver)
{
    show(Style::compact, 256);
    button(modeName(rest))->click();
    EXPECT_EQ(model->selected().id, rest.id);
    window->hide();
    window->show();
    EXPECT_EQ(model->selected().id, deep.id);
    EXPECT_TRUE(button(modeName(deep))->isChecked());
}

TEST_F(SessionChooserViewTest, EightModesScrollWithinAHundredAndEightyPixels)
{
    QList<FocusMode> many;
    for (int i = 0; i < 16; ++i)
        many.append(mode(QStringLiteral("Mode %1").arg(i), 25));
    f.modes.setModes(many);
    show(Style::compact, 256);
    auto *scroll = child<QScrollArea>(QStringLiteral("modePickerScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(scroll->height(), 180);
    EXPECT_GT(scroll->widget()->height(), scroll->height()) << "the rest scrolls";
    EXPECT_EQ(scroll->widget()->height(),
              scroll->widget()->layout()->heightForWidth(scroll->viewport()->width()))
        << "no more than the rows need";
    EXPECT_EQ(button(modeName(many[0]))->y(), button(modeName(many[1]))->y())
        << "two columns beside the scroll bar";
    EXPECT_LE(button(modeName(many[1]))->geometry().right(), scroll->viewport()->width());

    f.modes.setModes({deep, reading});
    EXPECT_EQ(scroll->height(), scroll->widget()->layout()->heightForWidth(scroll->width()))
        << "fewer modes: the natural height";
}

TEST_F(SessionChooserViewTest, ALongModeNameStaysOnOneLine)
{
    FocusMode longName = mode(QStringLiteral("Quarterly planning and budget review with the whole team"), 25);
    f.modes.setModes({longName, rest});
    show(Style::compact, 256);
    auto *chip = button(modeName(longName));
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->text().endsWith(QChar(0x2026))) << chip->text().toStdString();
    EXPECT_EQ(chip->toolTip(), longName.name);
    EXPECT_LE(chip->width(), 125);
    QPushButton *start = button(QStringLiteral("startButton"));
    EXPECT_TRUE(start->text().endsWith(QChar(0x2026)));
    EXPECT_LE(start->fontMetrics().horizontalAdvance(start->text()), start->width());
}

// A length typed past the longest is the longest: the field turned the third digit away, so
// that 300 read 30.
TEST_F(SessionChooserViewTest, TypedMinutesPastTheLongestBecomeTheLongest)
{
    show(Style::compact, 256);
    auto *stepper = child<QSpinBox>(QStringLiteral("minutesStepper"));
    auto *field = stepper->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    stepper->setFocus();
    const std::pair<const char *, int> cases[] = {{"300", 240}, {"999", 240}, {"2400", 240}, {"240", 240},
                                                  {"7", 7},     {"45", 45},   {"120", 120}};
    for (const auto &[typed, minutes] : cases) {
        SCOPED_TRACE(typed);
        field->selectAll();
        for (const QChar digit : QString::fromLatin1(typed)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + digit.digitValue(), Qt::NoModifier, QString(digit));
            QCoreApplication::sendEvent(stepper, &press);
        }
        EXPECT_EQ(model->minutes(), minutes);
        EXPECT_EQ(stepper->value(), minutes);
        EXPECT_EQ(field->text(), QString::number(minutes) + QStringLiteral(" min"));
        EXPECT_EQ(f.modes.mode(deep.id)->defaultMinutes, minutes) << "saved as the mode's length";
    }
}

// Tab goes through the chooser in the order it is drawn, in both styles, also after its modes
// were made anew while it was shown, and leaves it for what comes after it.
TEST_F(SessionChooserViewTest, TabFollowsTheOrderOnScreen)
{
    for (const Style style : {Style::compact, Style::overlay}) {
        SCOPED_TRACE(style == Style::compact ? "compact" : "overlay");
        f.modes.setModes({deep, reading, rest});
        show(style, style == Style::compact ? 256 : 700);
        auto *after = new QPushButton(QStringLiteral("After"), window.get());
        after->setObjectName(QStringLiteral("after"));
        after->show();
        const auto nameOf = [](QWidget *widget) {
            while (widget && widget->objectName().isEmpty())
                widget = widget->parentWidget();
            return widget ? widget->objectName() : QString();
        };
        const auto tabs = [&](QWidget *from, int count) {
            from->setFocus(Qt::TabFocusReason);
            QStringList order{nameOf(window->focusWidget())};
            for (int i = 1; i < count; ++i) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(window->focusWidget(), &tab);
                order << nameOf(window->focusWidget());
            }
            return order;
        };
        const auto expected = [&](const QList<FocusMode> &modes) {
            QStringList names;
            for (const FocusMode &m : modes)
                names << modeName(m);
            if (style == Style::compact)
                names << QStringLiteral("newModeButton");
            names << QStringLiteral("preset/15") << QStringLiteral("preset/25")
                  << QStringLiteral("preset/50");
            if (style == Style::overlay)
                names << QStringLiteral("minusFiveButton");
            names << QStringLiteral("minutesStepper");
            if (style == Style::overlay)
                names << QStringLiteral("plusFiveButton");
            names << QStringLiteral("startButton") << QStringLiteral("after");
            return names;
        };
        QStringList wanted = expected({deep, reading, rest});
        EXPECT_EQ(tabs(window->findChild<QAbstractButton *>(modeName(deep)), int(wanted.size())), wanted);

        const FocusMode writing = mode(QStringLiteral("Writing"), 40);
        f.modes.setModes({writing, deep, rest});
        QCoreApplication::processEvents();
        wanted = expected({writing, deep, rest});
        EXPECT_EQ(tabs(window->findChild<QAbstractButton *>(modeName(writing)), int(wanted.size())), wanted);
    }
}
