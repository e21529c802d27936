// The prompts' widgets offscreen: the surface lets the desktop through only where it should,
// a touch of the end prompt's chooser hides its countdown at once, a long break title keeps all
// its lines, Return and Enter act on the control with the focus ring and no other key answers,
// keys typed on as a prompt comes up answer nothing, and the focus ring stands apart from a
// chosen card's border.
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "KeysTestSupport.h"
#include "PromptsTestSupport.h"
#include "sessions/SessionManager.h"
#include "sessions/UuidText.h"
#include "shell/OverlayPresenter.h"
#include "views/common/FocusRing.h"
#include "views/common/KeyGate.h"
#include "views/prompts/BreakOverlayView.h"
#include "views/prompts/OverlayViews.h"
#include "views/prompts/PromptSurface.h"
#include "views/prompts/SessionEndPromptView.h"
#include "views/session/SessionChooserModel.h"
#include "views/session/SessionChooserView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

using namespace stillwick;
using namespace stillwick::test;

namespace {

// A red desktop under whatever surface it holds.
class RedDesktop : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
};

} // namespace

TEST(PromptSurface, TheDesktopShowsThroughOnlyWhereACompositorBlendsIt)
{
    useFixedLook();
    ModesFixture f;
    f.modes.setModes(
        {mode(QStringLiteral("Deep work"), 50), mode(QStringLiteral("Walk"), 10, ModeKind::rest)});
    for (const bool translucent : {false, true}) {
        RedDesktop desktop;
        desktop.resize(900, 700);
        // The chooser's grid sits in a scroll area of its own: it must not paint over the material.
        auto *chooserModel =
            new SessionChooserModel(SessionChooserModel::Style::overlay, f.modes, f.preferences);
        auto *chooser = new SessionChooserView(chooserModel);
        chooserModel->setParent(chooser);
        auto *surface = new PromptSurface(chooser, translucent, &desktop);
        surface->setGeometry(desktop.rect());
        desktop.show();
        QCoreApplication::processEvents();
        const QImage picture = desktop.grab().toImage();
        savePicture(&desktop,
                    translucent ? QStringLiteral("surface-translucent") : QStringLiteral("surface-opaque"));

        const QColor material = Theme::material(Material::ultraThick, surface->palette());
        const qreal alpha = translucent ? material.alphaF() : 1.0;
        const QColor expected = QColor::fromRgbF(material.redF() * alpha + (1 - alpha),
                                                 material.greenF() * alpha, material.blueF() * alpha);
        const QWidget *grid = chooser->findChild<QWidget *>(QStringLiteral("modePicker"));
        ASSERT_TRUE(grid);
        // Beside the cards, inside the grid, and in the empty corner of the surface.
        const QPoint besideCards = grid->mapTo(&desktop, QPoint(grid->width() - 4, grid->height() - 4));
        for (const QPoint point : {QPoint(4, 4), besideCards}) {
            const QColor seen = picture.pixelColor(point);
            EXPECT_NEAR(seen.red(), expected.red(), 2)
                << translucent << " at " << point.x() << "," << point.y();
            EXPECT_NEAR(seen.green(), expected.green(), 2) << translucent;
            EXPECT_NEAR(seen.blue(), expected.blue(), 2) << translucent;
        }
    }
}

TEST(SessionEndPromptView, TouchingTheChooserHidesTheCountdownAtOnceAndKeepsTheStep)
{
    useFixedLook();
    ViewsHub hub;
    const FocusMode work = mode(QStringLiteral("Work"), 1);
    const FocusMode rest = mode(QStringLiteral("Stretch"), 5, ModeKind::rest);
    hub->modes().setModes({work, rest});
    CycleSettings loop = hub->preferences().cycle();
    loop.isEnabled = true;
    loop.breakModeID = rest.id;
    hub->preferences().setCycle(loop);
    hub->startSession(work);
    hub.advance(60);
    ASSERT_TRUE(hub->overlay().route());

    std::unique_ptr<QWidget> view(makeOverlayContent(*hub->overlay().route(), *hub));
    view->show();
    auto *startsIn = view->findChild<QLabel *>(QStringLiteral("startsInLabel"));
    auto *notNow = view->findChild<QAbstractButton *>(QStringLiteral("notNowButton"));
    auto *startNow = view->findChild<QAbstractButton *>(QStringLiteral("startNowButton"));
    ASSERT_TRUE(startsIn && notNow && startNow);
    EXPECT_EQ(startsIn->text(), QStringLiteral("starts in 10s"));
    EXPECT_TRUE(startsIn->isVisible());
    auto *selected = view->findChild<QAbstractButton *>(QStringLiteral("mode/") + uuidText(rest.id));
    ASSERT_TRUE(selected);
    EXPECT_TRUE(selected->isChecked()) << "the loop's break mode is suggested";
    hub.advance(1);
    EXPECT_EQ(startsIn->text(), QStringLiteral("starts in 9s"));

    auto *other = view->findChild<QAbstractButton *>(QStringLiteral("mode/") + uuidText(work.id));
    ASSERT_TRUE(other);
    other->click();
    EXPECT_FALSE(startsIn->isVisible());
    EXPECT_FALSE(notNow->isVisible());
    EXPECT_TRUE(startNow->isVisible());
    EXPECT_FALSE(hub->autoStartDeadline());
    QCoreApplication::processEvents();
    savePicture(view.get(), QStringLiteral("end-prompt-chosen"));
}

TEST(BreakOverlayView, ALongPausedTitleKeepsEveryLine)
{
    useFixedLook();
    ViewsHub hub;
    const FocusMode walk =
        mode(QStringLiteral("A long walk round the lake and back again"), 5, ModeKind::rest, ModeTint::green);
    hub->modes().setModes({mode(QStringLiteral("Work"), 25), walk});
    hub->startSession(walk);
    hub->sessions().pause(PauseReason::user);
    BreakOverlayView view(new BreakOverlayModel(*hub));
    view.show();
    QCoreApplication::processEvents();
    auto *title = view.findChild<QLabel *>(QStringLiteral("breakTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("A long walk round the lake and back again paused"));
    EXPECT_GE(title->height(), title->heightForWidth(title->width())) << "no wrapped line cut off";
    EXPECT_GT(title->height(), 2 * QFontMetrics(title->font()).height() - 4) << "two lines at least";
    EXPECT_LE(title->width(), 2 * 320);
    savePicture(&view, QStringLiteral("break-long-title"));
}

namespace {

const FocusMode promptWork = mode(QStringLiteral("Work"), 1);
const FocusMode promptStretch = mode(QStringLiteral("Stretch"), 5, ModeKind::rest, ModeTint::green);

// A prompt opened afresh on a hub of its own, its view shown and holding the keyboard.
struct OpenPrompt {
    // What followed an answer, by kind: the next prompt, the current session's status, mode and
    // length, and what the prompt's chooser stands on.
    struct Outcome {
        std::optional<OverlayRoute::Case> route;
        std::optional<SessionStatus> status;
        std::optional<QUuid> sessionMode;
        double sessionSeconds = 0;
        QUuid chosenMode;
        int chosenMinutes = 0;

        bool operator==(const Outcome &) const = default;
        std::string describe() const
        {
            QString text = QStringLiteral("prompt %1, session %2 %3 %4 s, chooser on %5 %6 min")
                               .arg(route ? int(*route) : -1)
                               .arg(status ? int(*status) : -1)
                               .arg(sessionMode ? uuidText(*sessionMode) : QStringLiteral("-"))
                               .arg(sessionSeconds)
                               .arg(chosenMode.isNull() ? QStringLiteral("-") : uuidText(chosenMode))
                               .arg(chosenMinutes);
            return text.toStdString();
        }
    };

    explicit OpenPrompt(const PromptOpening &c)
    {
        hub->modes().setModes({promptWork, promptStretch});
        c.open(hub);
        if (!hub->overlay().route()) {
            ADD_FAILURE() << "no prompt";
            return;
        }
        route = hub->overlay().route();
        view.reset(makeOverlayContent(*route, *hub));
        view->show();
        // On view once the window system says so.
        QWindowSystemInterface::flushWindowSystemEvents();
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        QWidget *focus = QApplication::focusWidget();
        EXPECT_EQ(focus ? focus->objectName() : QString(), QLatin1String(c.defaultControl))
            << "where the keyboard starts";
        sessionsBefore = hub->sessions().archive().sessions.size();
        statusBefore = status();
    }

    // The prompt went, or (a paused break resumed) the session it stands for changed.
    bool answered() const { return route && (hub->overlay().route() != route || status() != statusBefore); }
    std::optional<SessionStatus> status() const
    {
        const std::optional<Session> &current = hub->sessions().currentSession();
        return current ? std::optional(current->status) : std::nullopt;
    }
    SessionChooserModel *chooser() const
    {
        auto *shown = view ? dynamic_cast<SessionChooserView *>(
                                 view->findChild<QWidget *>(QStringLiteral("sessionChooser")))
                           : nullptr;
        return shown ? shown->model() : nullptr;
    }
    Outcome outcome() const
    {
        Outcome o;
        if (const std::optional<OverlayRoute> &next = hub->overlay().route())
            o.route = next->type;
        o.status = status();
        if (const std::optional<Session> &current = hub->sessions().currentSession()) {
            o.sessionMode = current->modeID;
            o.sessionSeconds = current->plannedDuration;
        }
        if (const SessionChooserModel *c = chooser()) {
            o.chosenMode = c->selected().id;
            o.chosenMinutes = c->minutes();
        }
        return o;
    }
    // Brings the keyboard onto the control with Tab.
    bool reach(const QString &control)
    {
        auto *target = view ? view->findChild<QWidget *>(control) : nullptr;
        return target && tabTo(target);
    }

    ViewsHub hub;
    std::optional<OverlayRoute> route;
    std::unique_ptr<QWidget> view;
    qsizetype sessionsBefore = 0;
    std::optional<SessionStatus> statusBefore;
};

} // namespace

// Return and Enter (the keypad's) act where the ring is, as Space does. On a card, a length, - or +
// they do what a click there does, and answer nothing: nothing starts, nothing resumes, the prompt
// stays. They press the default control and the buttons that act on their own, as a click does. In
// the minutes field, a text field, they answer from the chooser's Start with its length. Other keys
// answer nothing, from any control.
TEST(PromptKeys, ReturnAndEnterActWhereTheRingIs)
{
    useFixedLook();
    const FocusMode &work = promptWork;
    const FocusMode &stretch = promptStretch;
    // What the keys choose with.
    const QStringList chooser{QStringLiteral("mode/") + uuidText(work.id),
                              QStringLiteral("mode/") + uuidText(stretch.id), QStringLiteral("preset/15"),
                              QStringLiteral("minusFiveButton"), QStringLiteral("plusFiveButton")};
    const QMap<QString, QStringList> choices{
        {QStringLiteral("session end"), chooser},
        {QStringLiteral("wake, a session paused"), chooser},
        {QStringLiteral("wake, nothing paused"), chooser},
    };
    // Buttons that act on their own.
    const QMap<QString, QStringList> actions{
        {QStringLiteral("session end"), {QStringLiteral("stopForNowButton")}},
        {QStringLiteral("wake, a session paused"),
         {QStringLiteral("endItButton"), QStringLiteral("skipButton"), QStringLiteral("startButton")}},
        {QStringLiteral("wake, nothing paused"), {QStringLiteral("skipButton")}},
        {QStringLiteral("break, paused"), {QStringLiteral("resumeButton")}},
    };
    const QString minutesField = QStringLiteral("minutesStepper");
    const QString start = QStringLiteral("startButton");
    using Outcome = OpenPrompt::Outcome;
    // The prompt opened afresh, its chooser on 25 minutes, the keyboard still a moment, the control
    // reached with Tab, then the key pressed on it, or (no key) a click on it.
    const auto answer =
        [&](const PromptOpening &c, const QString &control,
            std::optional<std::pair<Qt::Key, Qt::KeyboardModifiers>> key) -> std::optional<Outcome> {
        OpenPrompt p(c);
        if (SessionChooserModel *chooserModel = p.chooser())
            chooserModel->choosePreset(25);
        p.hub.advance(KeyGate::quietSeconds);
        if (!p.reach(control)) {
            ADD_FAILURE() << "not reached with Tab";
            return std::nullopt;
        }
        const Outcome before = p.outcome();
        auto *button = p.view->findChild<QAbstractButton *>(control);
        const bool chosen = button && button->isChecked();
        if (key)
            typeKey(key->first, key->second);
        else
            button->click();
        if (choices.value(QLatin1String(c.what)).contains(control)) {
            if (!chosen) {
                EXPECT_NE(p.outcome().describe(), before.describe()) << "the choice changed";
            }
            EXPECT_FALSE(p.answered()) << "nothing answered";
            EXPECT_EQ(p.status(), p.statusBefore) << "nothing starts, nothing resumes";
            EXPECT_EQ(p.hub->sessions().archive().sessions.size(), p.sessionsBefore) << "nothing recorded";
        } else {
            EXPECT_TRUE(p.answered()) << "answered";
        }
        return p.outcome();
    };
    // Keys that answer nothing: a letter, Escape, Tab and the arrows.
    const Qt::Key others[] = {Qt::Key_A,     Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Left,
                              Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down};
    for (const PromptOpening &c : promptOpenings(work, stretch)) {
        const QString what = QLatin1String(c.what);
        const QString byDefault = QLatin1String(c.defaultControl);
        QStringList controls = QStringList{byDefault} + choices.value(what) + actions.value(what);
        if (!choices.value(what).isEmpty())
            controls.append(minutesField);
        for (const QString &control : std::as_const(controls)) {
            for (const auto &key :
                 {std::pair(Qt::Key_Return, Qt::NoModifier), std::pair(Qt::Key_Enter, Qt::KeypadModifier)}) {
                SCOPED_TRACE(::testing::Message() << c.what << ", " << control.toStdString()
                                                  << (key.first == Qt::Key_Return ? ", Return" : ", Enter"));
                const std::optional<Outcome> keyed = answer(c, control, key);
                ASSERT_TRUE(keyed);
                if (control == minutesField) {
                    const std::optional<Outcome> started = answer(c, start, std::nullopt);
                    ASSERT_TRUE(started);
                    EXPECT_EQ(keyed->describe(), started->describe()) << "as a click on the chooser's Start";
                    EXPECT_EQ(keyed->sessionSeconds, 25 * 60);
                    continue;
                }
                const std::optional<Outcome> clicked = answer(c, control, std::nullopt);
                ASSERT_TRUE(clicked);
                EXPECT_EQ(keyed->describe(), clicked->describe()) << "as a click on it";
                if (actions.value(what).contains(control)) {
                    const std::optional<Outcome> defaulted = answer(c, byDefault, std::nullopt);
                    ASSERT_TRUE(defaulted);
                    EXPECT_NE(keyed->describe(), defaulted->describe()) << "not the default's answer";
                }
            }
            OpenPrompt p(c);
            p.hub.advance(KeyGate::quietSeconds);
            for (const Qt::Key key : others) {
                SCOPED_TRACE(::testing::Message() << c.what << ", " << control.toStdString() << ", "
                                                  << QKeySequence(key).toString().toStdString());
                ASSERT_TRUE(p.reach(control));
                QTest::keyClick(QApplication::focusWidget(), key);
                EXPECT_FALSE(p.answered());
                EXPECT_EQ(p.status(), p.statusBefore);
            }
        }
    }
    usePointer();
}

// Keys typed on as a prompt comes up, meant for another window, answer nothing however long the
// typing goes on: Space on its default control, Return and Enter among them. Once the keyboard
// has been still a moment, Return answers it.
TEST(PromptKeys, KeysTypedAsAPromptComesUpAnswerItOnlyOnceTheKeyboardHasBeenStill)
{
    useFixedLook();
    const std::pair<Qt::Key, Qt::KeyboardModifiers> typing[] = {
        {Qt::Key_N, Qt::NoModifier},      {Qt::Key_Space, Qt::NoModifier},
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier},
        {Qt::Key_O, Qt::NoModifier},
    };
    for (const PromptOpening &c : promptOpenings(promptWork, promptStretch)) {
        SCOPED_TRACE(c.what);
        OpenPrompt p(c);
        ASSERT_TRUE(p.route);
        // Three seconds of it, a key every 0.3 s.
        for (int i = 0; i < 10; ++i) {
            const auto [key, modifiers] = typing[i % std::size(typing)];
            typeKey(key, modifiers);
            p.hub.advance(0.3);
        }
        EXPECT_FALSE(p.answered());
        EXPECT_EQ(p.status(), p.statusBefore);
        EXPECT_EQ(p.hub->sessions().archive().sessions.size(), p.sessionsBefore) << "nothing recorded";

        // A Return after a breath is more of the typing, and the prompt says how to answer it; a
        // move says the user turned to the prompt, and only shows the ring where Return acts.
        p.hub.advance(KeyGate::quietSeconds);
        typeKey(Qt::Key_Return);
        EXPECT_FALSE(p.answered()) << "Return once the keyboard was still, without a move";
        EXPECT_FALSE(FocusRing::shown());
        const QWidget *hint = p.view->window()->findChild<QWidget *>(QStringLiteral("keyHint"));
        EXPECT_TRUE(hint && hint->isVisible()) << "the hint";
        p.hub.advance(KeyGate::quietSeconds);
        typeKey(Qt::Key_Tab);
        ASSERT_TRUE(FocusRing::shown());
        EXPECT_EQ(FocusRing::shown()->target()->objectName(), QLatin1String(c.defaultControl));
        EXPECT_FALSE(hint && hint->isVisible()) << "the ring says it now";
        typeKey(Qt::Key_Return);
        EXPECT_FALSE(p.answered()) << "Return within a look of the move";
        p.hub.advance(KeyGate::quietSeconds);
        typeKey(Qt::Key_Tab);
        p.hub.advance(KeyGate::lookSeconds);
        typeKey(Qt::Key_Return);
        EXPECT_TRUE(p.answered());
        EXPECT_EQ(p.status(), c.afterAnswer);
    }
    usePointer();
}

// A click in a prompt aims the keys at it: any key acts at once, the minutes typed into its
// stepper and the Return after them among them. With the keys alone, a prompt that listens takes
// the stepper's arrows, but digits are typing: they wait, and so does what follows them.
TEST(PromptKeys, AfterAClickTheMinutesTypedIntoTheStepperAct)
{
    useFixedLook();
    const PromptOpening end = promptOpenings(promptWork, promptStretch).at(0);
    ASSERT_EQ(QLatin1String(end.what), QLatin1String("session end"));
    const auto stepperOf = [](OpenPrompt &p) {
        return p.view->findChild<QSpinBox *>(QStringLiteral("minutesStepper"));
    };
    {
        OpenPrompt p(end);
        typeKey(Qt::Key_N);
        typeKey(Qt::Key_Space);
        QSpinBox *stepper = stepperOf(p);
        ASSERT_TRUE(stepper);
        auto *field = stepper->findChild<QLineEdit *>();
        ASSERT_TRUE(field);
        // Past the prompt's first moment, which takes no click.
        p.hub.advance(KeyGate::firstMomentSeconds);
        QTest::mouseClick(field, Qt::LeftButton);
        typeKey(Qt::Key_A, Qt::ControlModifier);
        typeKey(Qt::Key_4);
        typeKey(Qt::Key_0);
        typeKey(Qt::Key_Return);
        ASSERT_TRUE(p.answered());
        ASSERT_TRUE(p.hub->sessions().currentSession());
        EXPECT_EQ(p.hub->sessions().currentSession()->plannedDuration, 40 * 60);
    }
    {
        OpenPrompt p(end);
        p.hub.advance(KeyGate::quietSeconds);
        QSpinBox *stepper = stepperOf(p);
        ASSERT_TRUE(stepper && tabTo(stepper));
        const int minutes = stepper->value();
        typeKey(Qt::Key_Up);
        EXPECT_EQ(stepper->value(), minutes + 1) << "the arrows act";
        typeKey(Qt::Key_4);
        typeKey(Qt::Key_Return);
        EXPECT_EQ(stepper->value(), minutes + 1) << "the digit waits";
        EXPECT_FALSE(p.answered()) << "so does the Return after it";
    }
    usePointer();
}

// The ring round a focused card stands apart from the border of a chosen one, a gap of the
// material between them, on every side, even where both are in the accent: the grid's edge cut
// the ring onto the border there.
TEST(PromptFocusRing, AFocusedChosenCardInTheAccentShowsItsRingApartFromItsBorder)
{
    FocusMode study = mode(QStringLiteral("Study"), 25, ModeKind::focus, ModeTint::accent);
    const FocusMode stretch = mode(QStringLiteral("Stretch"), 5, ModeKind::rest, ModeTint::green);
    // The wake prompt chooses the paused session's mode.
    const PromptOpening paused = promptOpenings(study, stretch).at(2);
    ASSERT_EQ(QLatin1String(paused.what), QLatin1String("wake, a session paused"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useFixedLook(dark);
        ViewsHub hub;
        hub->modes().setModes({study, stretch});
        paused.open(hub);
        ASSERT_TRUE(hub->overlay().route());
        PromptSurface surface(makeOverlayContent(*hub->overlay().route(), *hub), false);
        surface.resize(1024, 768);
        surface.show();
        QWindowSystemInterface::flushWindowSystemEvents();
        auto *card = surface.findChild<QAbstractButton *>(QStringLiteral("mode/") + uuidText(study.id));
        ASSERT_TRUE(card);
        ASSERT_TRUE(card->isChecked()) << "chosen";
        // The ring shows once the prompt, with the keyboard, listens.
        surface.activateWindow();
        QApplication::setActiveWindow(&surface);
        hub.advance(KeyGate::quietSeconds);
        ASSERT_TRUE(tabTo(card));
        QCoreApplication::processEvents();
        const QImage picture = surface.grab().toImage();
        savePicture(&surface, dark ? QStringLiteral("wake-chosen-card-focus-dark")
                                   : QStringLiteral("wake-chosen-card-focus-light"));

        const QColor accent = Theme::color(ColorRole::accent, surface.palette());
        const QRect r(card->mapTo(&surface, QPoint(0, 0)), card->size());
        // From the card's edge outwards, on each side: its border, the gap, the ring.
        const struct {
            const char *side;
            QPoint edge;
            QPoint outwards;
        } sides[] = {
            {"left", QPoint(r.left(), r.center().y()), QPoint(-1, 0)},
            {"right", QPoint(r.right(), r.center().y()), QPoint(1, 0)},
            {"top", QPoint(r.center().x(), r.top()), QPoint(0, -1)},
            {"bottom", QPoint(r.center().x(), r.bottom()), QPoint(0, 1)},
        };
        for (const auto &s : sides) {
            SCOPED_TRACE(s.side);
            const QColor border = picture.pixelColor(s.edge);
            const QColor gap = picture.pixelColor(s.edge + s.outwards * FocusRing::gap);
            const QColor ring =
                picture.pixelColor(s.edge + s.outwards * (FocusRing::gap + FocusRing::lineWidth));
            EXPECT_LE(colorDistance(border, accent), 40) << "the border " << border.name().toStdString();
            EXPECT_LE(colorDistance(ring, accent), 40) << "the ring " << ring.name().toStdString();
            EXPECT_GT(colorDistance(gap, accent), 150) << "the gap " << gap.name().toStdString();
        }
    }
    usePointer();
}
