/*
 * Drives the chooser as a user does, by clicks, typed keys and Tab on real widgets, and checks
 * what is drawn, laid out and stored. The fixture's show() builds a model and a view in a window;
 * tests then find the parts by object name, act on them, and read the result from the model, the
 * modes in `f`, or the callbacks' notes in `started` and `mainWindowRequests`. PixmapsDrawn takes
 * the place of a screen where only the identity of the drawn pictures counts. Palette and look
 * belong to the whole application, so the fixture sets them anew for each test.
 */
#include "GuiTestSupport.h"
#include "sessions/UuidText.h"
#include "views/session/ModeCardButton.h"
#include "views/session/SessionChooserView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <climits>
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

    // Builds a fresh chooser of the given width. The window owns the returned view, so the pointer
    // is good only until `window` is replaced by the next call.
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
        // Coming on screen makes the chooser start from its first mode, so the height is asked for
        // only after show(). No layout holds the view, so window and view are each given the size.
        window->resize(width, view->sizeHint().height());
        view->resize(width, view->sizeHint().height());
        return view;
    }

    // Looks through the whole window and gives nullptr for an unknown name, which the tests also
    // use to check that a part is missing.
    template <typename T> T *child(const QString &name) { return window->findChild<T *>(name); }
    QPushButton *button(const QString &name) { return child<QPushButton>(name); }

    ModesFixture f;
    FocusMode deep, reading, rest;
    std::unique_ptr<SessionChooserModel> model;
    // Declared after the model and so destroyed before it: the view inside was built on a pointer
    // to that model.
    std::unique_ptr<QWidget> window;
    std::optional<std::pair<QString, double>> started;
    int mainWindowRequests = 0;
};

// Gives the object name of a mode's button, not the mode's name: the id in it keeps apart modes
// that are called the same.
QString modeName(const FocusMode &m)
{
    return QStringLiteral("mode/") + uuidText(m.id);
}

// A surface that keeps nothing but which pixmaps were drawn on it: a style that draws a control
// from its pixmap cache draws the same pixmap each time.
class PixmapsDrawn final : public QPaintDevice {
public:
    explicit PixmapsDrawn(QSize size) : m_size(size) {}

    // Keys stand in the order drawn, repeats included, so equal lists mean the same pictures drawn
    // in the same order.
    const QList<qint64> &keys() const { return m_engine.keys; }
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    // A painter asks the device for its size and resolution, so the answers must fit each other:
    // 192 pixels at 96 dpi are 50.8, rounded to 51 mm.
    int metric(PaintDeviceMetric metric) const override
    {
        constexpr int dpi = 96;
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return qRound(m_size.width() * 25.4 / dpi);
        case PdmHeightMM:
            return qRound(m_size.height() * 25.4 / dpi);
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi;
        case PdmDevicePixelRatio:
            return 1;
        // The ratio of 1 again, in the fixed-point form that Qt divides by the same scale to allow
        // fractions.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Takes whatever a painter sends and keeps only pixmap keys. begin() must answer true, or the
    // painter stays inactive and draws nothing.
    class Engine final : public QPaintEngine {
    public:
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &pixmap, const QRectF &) override
        {
            // Copies of one pixmap share a cache key, and a picture rendered anew gets another, so
            // the key tells a cache hit from a redraw.
            keys.append(pixmap.cacheKey());
        }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        Type type() const override { return User; }

        QList<qint64> keys;
    };

    QSize m_size;
    // paintEngine() is const but must hand out an engine that can be written to.
    mutable Engine m_engine;
};

// What the stepper of the chooser on screen draws on its own, its text field left out.
QList<qint64> pixmapsOfStepper(QWidget *window)
{
    // Without a stepper the list is empty; the test checks for that first, as two empty lists
    // would pass for equal.
    auto *stepper = window->findChild<QSpinBox *>(QStringLiteral("minutesStepper"));
    if (!stepper)
        return {};
    PixmapsDrawn surface(stepper->size());
    // Empty render flags leave out DrawChildren, which is on by default, so the text field inside
    // the stepper is not painted.
    stepper->render(&surface, QPoint(), QRegion(), QWidget::RenderFlags());
    return surface.keys();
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

    // The pointer is kept over the changes of mode and length below, so the view must update this
    // button, not replace it.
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

    // Break has 5 minutes: 5 - 5 = 0 is raised to 1, and the next step counts from there, 1 + 5 =
    // 6, not back to 5.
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
        // Layouts may still be waiting in the event queue; positions are read after it has run.
        QCoreApplication::processEvents();
        QRect cells;
        // The union of all cells is measured as one block. In compact style the New mode button is
        // a cell like the others and has to count.
        for (QAbstractButton *cell : window->findChildren<QAbstractButton *>()) {
            if (cell->objectName().startsWith(QLatin1String("mode/")) ||
                cell->objectName() == QLatin1String("newModeButton"))
                cells |= QRect(cell->mapTo(view, QPoint(0, 0)), cell->size());
        }
        ASSERT_FALSE(cells.isEmpty());
        // QRect centres are whole numbers, so an even width can put them half a pixel off; 1
        // allows for that.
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
    // The spin box's own inner field: the selection is set on it, while the keys go to the spin
    // box.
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
    // Hiding and showing the same window is enough: the view starts over from the first mode, and
    // the choice of Break is dropped.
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
    // The viewport is narrower than the scroll area by the scroll bar, and the rows are laid out
    // in that width.
    EXPECT_EQ(scroll->widget()->height(),
              scroll->widget()->layout()->heightForWidth(scroll->viewport()->width()))
        << "no more than the rows need";
    EXPECT_EQ(button(modeName(many[0]))->y(), button(modeName(many[1]))->y())
        << "two columns beside the scroll bar";
    EXPECT_LE(button(modeName(many[1]))->geometry().right(), scroll->viewport()->width());

    // The same scroll area must shrink when the list gets shorter while shown. With nothing left
    // to scroll, the full width counts.
    f.modes.setModes({deep, reading});
    EXPECT_EQ(scroll->height(), scroll->widget()->layout()->heightForWidth(scroll->width()))
        << "fewer modes: the natural height";
}

// On Start the name is cut and the length stays whole, in both styles: the overlay's Start is
// at most 320 wide.
TEST_F(SessionChooserViewTest, ALongModeNameStaysOnOneLine)
{
    FocusMode longName = mode(QStringLiteral("Quarterly planning and budget review with the whole team"), 25);
    for (const auto &[style, width] : {std::pair{Style::compact, 256}, std::pair{Style::overlay, 700}}) {
        SCOPED_TRACE(style == Style::compact ? "compact" : "overlay");
        // The stepper below saves its length as the mode's.
        f.modes.setModes({longName, rest});
        show(style, width);
        auto *chip = window->findChild<QAbstractButton *>(modeName(longName));
        ASSERT_NE(chip, nullptr);
        if (style == Style::compact) {
            // 0x2026 is the ellipsis. Two chips of 125 make 250 and leave 6 of the 256 for the gap
            // between them.
            EXPECT_TRUE(chip->text().endsWith(QChar(0x2026))) << chip->text().toStdString();
            EXPECT_EQ(chip->toolTip(), longName.name);
            EXPECT_LE(chip->width(), 125);
        }
        QPushButton *start = button(QStringLiteral("startButton"));
        const QString shown = start->text();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Start Quarterly"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026 \u00b7 25m"))) << shown.toStdString();
        EXPECT_EQ(start->toolTip(), QStringLiteral("Start ") + longName.name + QStringLiteral(" \u00b7 25m"));
        // Text and symbol together must fit the button, or the cut would come too late and the
        // length would be clipped.
        EXPECT_LE(start->fontMetrics().horizontalAdvance(shown) + start->iconSize().width(), start->width());

        // Three-digit lengths stay whole too; a short name is not cut.
        auto *stepper = child<QSpinBox>(QStringLiteral("minutesStepper"));
        stepper->setValue(120);
        EXPECT_TRUE(start->text().endsWith(QStringLiteral("\u2026 \u00b7 120m")))
            << start->text().toStdString();
        auto *restButton = window->findChild<QAbstractButton *>(modeName(rest));
        ASSERT_NE(restButton, nullptr);
        // The tooltip is there for a cut label and has to go when the next label fits.
        restButton->click();
        EXPECT_EQ(start->text(), QStringLiteral("Start Break \u00b7 5m"));
        EXPECT_TRUE(start->toolTip().isEmpty());
    }
}

// Return in the minutes field takes what was typed and starts, as Start does, in both styles.
TEST_F(SessionChooserViewTest, ReturnInTheMinutesFieldStarts)
{
    for (const Style style : {Style::compact, Style::overlay}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(::testing::Message() << (style == Style::compact ? "compact " : "overlay ") << key);
            // `started` outlives a round, so the check that typing alone starts nothing needs it
            // empty.
            started.reset();
            show(style, style == Style::compact ? 256 : 700);
            auto *stepper = child<QSpinBox>(QStringLiteral("minutesStepper"));
            auto *field = stepper->findChild<QLineEdit *>();
            ASSERT_NE(field, nullptr);
            stepper->setFocus();
            field->selectAll();
            for (const QChar digit : {QLatin1Char('4'), QLatin1Char('0')}) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + digit.digitValue(), Qt::NoModifier,
                                QString(digit));
                QCoreApplication::sendEvent(stepper, &press);
            }
            EXPECT_FALSE(started) << "typing alone starts nothing";
            // The Enter of the number pad arrives as Key_Enter with the keypad modifier, the main
            // key as Key_Return with none.
            QKeyEvent enter(QEvent::KeyPress, key,
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QCoreApplication::sendEvent(stepper, &enter);
            ASSERT_TRUE(started);
            EXPECT_EQ(started->first, deep.name);
            EXPECT_DOUBLE_EQ(started->second, 40 * 60.0);
            // Typing saved 40 as Deep work's length. Put back to 50, the next round begins with a
            // length that typing has to change.
            f.modes.setModes({deep, reading, rest});
        }
    }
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
    // One chooser takes all rows in turn, and 7, 45 and 120 come after the lengths past the limit,
    // to show that the field still takes ordinary ones. A fourth digit, as in 2400, leaves 240
    // standing.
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

// Each prompt brings a chooser of its own. Its stepper, alike in every one, is drawn from the
// pictures the first one left in the pixmap cache: had each its own, every prompt would add them
// again until the cache was full.
TEST_F(SessionChooserViewTest, EveryChoosersStepperIsDrawnFromTheFirstOnesPictures)
{
    show(Style::overlay, 620);
    // Its window goes before its model, as the fixture's do.
    const std::unique_ptr<SessionChooserModel> firstModel = std::move(model);
    const std::unique_ptr<QWidget> first = std::move(window);
    const QList<qint64> drawn = pixmapsOfStepper(first.get());
    ASSERT_FALSE(drawn.isEmpty()) << "the style draws the stepper from pictures";
    // The first chooser is still there while the second is drawn. Drawing the first again then
    // shows that the second has not crowded out its pictures or had them made anew.
    show(Style::overlay, 620);
    EXPECT_EQ(pixmapsOfStepper(window.get()), drawn);
    EXPECT_EQ(pixmapsOfStepper(first.get()), drawn);
}

// Sharing the pictures changes no pixel: the stepper, light or dark, enabled or not, in a window
// that has the keys or one that has not, drawn again from what steppers in every state left in the
// cache, is as each was drawn when every stepper had pictures of its own (tests/data/stepper-*).
TEST_F(SessionChooserViewTest, SharingTheSteppersPicturesChangesNoPixel)
{
    struct State {
        bool dark, enabled, active;
        QString name() const
        {
            // For example, dark, disabled and active gives stepper-dark-disabled.png, and light,
            // enabled and active gives stepper-light.png.
            return QStringLiteral("stepper-%1%2%3.png")
                .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                     enabled ? QString() : QStringLiteral("-disabled"),
                     active ? QString() : QStringLiteral("-inactive"));
        }
    };
    QList<State> states;
    for (const bool dark : {false, true})
        for (const bool enabled : {true, false})
            for (const bool active : {true, false})
                states.append({dark, enabled, active});
    // Keeps the choosers of all rounds alive beside each other. A pair destroys its second member
    // first, so each window goes before its model.
    std::vector<std::pair<std::unique_ptr<SessionChooserModel>, std::unique_ptr<QWidget>>> shown;
    const auto picture = [&](const State &state) {
        useFixedLook(state.dark);
        show(Style::overlay, 620);
        auto *stepper = window->findChild<QSpinBox *>(QStringLiteral("minutesStepper"));
        // ASSERT_ macros return nothing and cannot be used in a lambda that gives back an image,
        // hence the check by hand.
        EXPECT_TRUE(stepper);
        if (!stepper)
            return QImage();
        stepper->setEnabled(state.enabled);
        if (state.active) {
            window->activateWindow();
            QApplication::setActiveWindow(window.get());
        } else {
            QApplication::setActiveWindow(nullptr);
        }
        const QImage drawn = stepper->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        shown.emplace_back(std::move(model), std::move(window));
        return drawn;
    };
    // From an empty cache, the first round draws all 8 states only to fill it, and its pictures
    // are thrown away. The second draws each state again, now with those of the other seven drawn
    // before it, so a picture shared by the wrong states would show.
    QPixmapCache::clear();
    for (const State &state : states)
        picture(state);
    for (const State &state : states) {
        SCOPED_TRACE(state.name().toStdString());
        const QImage drawn = picture(state);
        const QImage before(dataFile(state.name()));
        ASSERT_FALSE(before.isNull());
        // Both pictures are brought to one format, as images of different formats do not compare
        // as equal.
        EXPECT_EQ(drawn, before.convertToFormat(QImage::Format_ARGB32));
    }
    useFixedLook();
}

// Tab goes through the chooser in the order it is drawn, in both styles, also after its modes
// were made anew while it was shown, and leaves it for what comes after it.
TEST_F(SessionChooserViewTest, TabFollowsTheOrderOnScreen)
{
    for (const Style style : {Style::compact, Style::overlay}) {
        SCOPED_TRACE(style == Style::compact ? "compact" : "overlay");
        f.modes.setModes({deep, reading, rest});
        show(style, style == Style::compact ? 256 : 700);
        // The last widget made stands last in the Tab order, so it catches the focus that leaves
        // the chooser. Tab passes over hidden widgets, hence show().
        auto *after = new QPushButton(QStringLiteral("After"), window.get());
        after->setObjectName(QStringLiteral("after"));
        after->show();
        // Focus may rest on an unnamed inner widget; it then counts as the nearest parent with a
        // name.
        const auto nameOf = [](QWidget *widget) {
            while (widget && widget->objectName().isEmpty())
                widget = widget->parentWidget();
            return widget ? widget->objectName() : QString();
        };
        // The starting widget is the first entry, so `count` entries take count - 1 presses. Each
        // press goes to the widget that has the window's focus by then.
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
        // With three modes this makes 10 names in compact style, with New mode, and 11 in overlay,
        // with the two five-minute buttons.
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

        // The button for Writing is made after the presets and Start exist, and new widgets join
        // the Tab order at its end. The view has to move it to the front, or this list would come
        // out wrong.
        const FocusMode writing = mode(QStringLiteral("Writing"), 40);
        f.modes.setModes({writing, deep, rest});
        QCoreApplication::processEvents();
        wanted = expected({writing, deep, rest});
        EXPECT_EQ(tabs(window->findChild<QAbstractButton *>(modeName(writing)), int(wanted.size())), wanted);
    }
}

// A chosen card is washed with its colour inside its border; the focus ring is an outline just
// outside a card and leaves the inside as it was, so the two never look alike.
TEST(ModeCardButton, AChosenCardIsFilledWhereTheFocusRingIsOnlyAnOutline)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useFixedLook(dark);
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(20);
        auto *chosen = new ModeCardButton;
        chosen->setObjectName(QStringLiteral("chosen"));
        chosen->setContent(QStringLiteral("Work"), QStringLiteral("25m"), QStringLiteral("target"),
                           ColorRole::accent, true);
        auto *plain = new ModeCardButton;
        plain->setObjectName(QStringLiteral("plain"));
        plain->setContent(QStringLiteral("Read"), QStringLiteral("30m"), QStringLiteral("target"),
                          ColorRole::secondary, false);
        row->addWidget(chosen);
        row->addWidget(plain);
        window.show();
        QCoreApplication::processEvents();
        const QColor accent = Theme::color(ColorRole::accent, window.palette());
        // Inside, above the symbol.
        const auto inside = [](const QImage &picture, QWidget *card) {
            // 8 pixels below the top edge on the middle line: past the border and clear of the
            // symbol.
            return picture.pixelColor(card->geometry().center().x(), card->geometry().top() + 8);
        };
        const QImage unfocused = window.grab().toImage();
        const QColor chosenInside = inside(unfocused, chosen);
        const QColor plainInside = inside(unfocused, plain);
        EXPECT_GT(colorDistance(chosenInside, plainInside), 24)
            << chosenInside.name().toStdString() << " " << plainInside.name().toStdString();
        EXPECT_LT(colorDistance(chosenInside, accent), colorDistance(plainInside, accent))
            << "towards the card's colour";

        ASSERT_TRUE(tabTo(plain));
        QCoreApplication::processEvents();
        const QImage focused = window.grab().toImage();
        EXPECT_LE(colorDistance(inside(focused, plain), plainInside), 2) << "focus fills nothing";
        // 3 pixels above the card's top edge lies outside its geometry, so the accent found there
        // belongs to the ring and not to a filled card.
        EXPECT_LE(
            colorDistance(focused.pixelColor(plain->geometry().center().x(), plain->geometry().top() - 3),
                          accent),
            24)
            << "the ring, outside";
        usePointer();
    }
}

// With a light desktop accent, Start's label and its symbol are drawn dark: white on yellow read
// at 1.7:1.
TEST_F(SessionChooserViewTest, StartStaysReadableOnALightAccent)
{
    const QColor yellow(0xf5, 0xc2, 0x11);
    QPalette palette = Theme::fixedPalette(false);
    palette.setColor(QPalette::Highlight, yellow);
    QApplication::setPalette(palette);
    // The accent tint makes Start take its fill from the palette's highlight; a mode with a colour
    // of its own would not show the yellow.
    f.modes.setModes({mode(QStringLiteral("Work"), 25, ModeKind::focus, ModeTint::accent)});
    show(Style::compact, 256);
    QCoreApplication::processEvents();
    QPushButton *start = button(QStringLiteral("startButton"));
    const QImage picture = start->grab().toImage();
    int white = 0;
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor seen = picture.pixelColor(x, y);
            if (seen.alpha() < 255)
                continue;
            // A true comparison adds 1. In the line below, 4.5:1 is the usual least contrast for
            // text, measured here against the yellow behind it.
            white += seen.red() > 230 && seen.green() > 230 && seen.blue() > 230;
            ink += Theme::contrast(seen, yellow) >= 4.5;
        }
    }
    EXPECT_EQ(white, 0) << "no white label or symbol";
    EXPECT_GT(ink, 40) << "a label that reads";
    // A point near the left edge, clear of the label, shows the bare fill; it must be exactly the
    // yellow that the contrast was taken against.
    EXPECT_EQ(picture.pixelColor(4, picture.height() / 2), yellow) << "on the accent";
    savePicture(start, QStringLiteral("start-light-accent"));
    useFixedLook();
}
