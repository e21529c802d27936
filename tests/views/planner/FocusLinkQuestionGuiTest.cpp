// A focus link's question comes up unasked, taking the keyboard from whatever the user was typing
// into: keys typed on as it comes answer nothing until the keyboard has been still a moment and
// the user moved onto it and looked.
#include "GuiTestSupport.h"
#include "HubTestSupport.h"
#include "KeysTestSupport.h"
#include "planner/VerdaleDeepLink.h"
#include "sessions/SessionManager.h"
#include "shell/FocusLinks.h"
#include "views/common/KeyGate.h"
#include "views/common/KeyHint.h"
#include "views/planner/FocusLinkQuestion.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace stillwick;
using namespace stillwick::test;

TEST(FocusLinkQuestion, KeysTypedAsItComesUpAnswerItOnlyOnceTheKeyboardHasBeenStill)
{
    useFixedLook();
    ViewsHub hub(true);
    const FocusMode work = mode(QStringLiteral("Work"), 25);
    hub->modes().setModes({work});
    hub->startSession(work);
    const QUuid running = hub->sessions().currentSession()->id;
    QWidget mainWindow;
    mainWindow.resize(800, 600);
    mainWindow.show();
    FocusLinkQuestion question(*hub, [&] { return &mainWindow; });
    VerdaleDeepLink::Focus link;
    link.taskID = QStringLiteral("t1");
    hub->handle(VerdaleDeepLink::focus(link));
    const QPointer<QMessageBox> box = question.box();
    ASSERT_TRUE(box);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == box; })) << "it has the keys";
    // The keys on "Open Link", where Space presses it.
    auto *open = box->findChild<QPushButton *>(QStringLiteral("openLinkButton"));
    ASSERT_TRUE(open && tabTo(open));

    // Two seconds of typing, a key every 0.25 s: Space, Return, Escape and a letter.
    const Qt::Key typing[] = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_N};
    for (int i = 0; i < 8; ++i) {
        typeKey(typing[i % std::size(typing)]);
        hub.advance(0.25);
    }
    EXPECT_EQ(question.box(), box.data()) << "still asking";
    EXPECT_TRUE(box && box->isVisible());
    EXPECT_TRUE(hub->focusLinks().awaitingConfirmation());
    EXPECT_FALSE(hub->sessions().currentSession()->currentLink());

    // Still, then a move, which shows the ring where the keys are, and a look: only then does Space
    // press it.
    hub.advance(KeyGate::quietSeconds);
    typeKey(Qt::Key_Space);
    EXPECT_EQ(question.box(), box.data()) << "a Space after a breath is more typing";
    EXPECT_TRUE(box->informativeText().endsWith(KeyHint::text + u'.')) << "the hint, under what it asks";
    hub.advance(KeyGate::quietSeconds);
    typeKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), open) << "the first move only shows the ring";
    EXPECT_FALSE(box->informativeText().contains(KeyHint::text));
    hub.advance(KeyGate::lookSeconds);
    typeKey(Qt::Key_Space);
    EXPECT_FALSE(question.box()) << "answered";
    EXPECT_FALSE(hub->focusLinks().awaitingConfirmation());
    ASSERT_TRUE(waitUntil([&] {
        const auto taken = hub->sessions().currentSession()->currentLink();
        return taken && taken->taskID == QStringLiteral("t1");
    })) << "opened, as the key asked";
    EXPECT_EQ(hub->sessions().currentSession()->id, running);
}

// A newer link takes the place of the one asked about while the question listens: it asks about the
// newer one, and as a question the user has not read, so a Return typed as it changes answers
// nothing; once the keyboard has been still, a move shows the ring, and after a look Return answers
// from the default, which keeps the session.
TEST(FocusLinkQuestion, ANewerLinkIsAskedAboutAnew)
{
    useFixedLook();
    ViewsHub hub(true);
    const FocusMode work = mode(QStringLiteral("Work"), 25);
    hub->modes().setModes({work});
    hub->startSession(work);
    QWidget mainWindow;
    mainWindow.resize(800, 600);
    mainWindow.show();
    FocusLinkQuestion question(*hub, [&] { return &mainWindow; });
    VerdaleDeepLink::Focus first;
    first.taskID = QStringLiteral("t1");
    first.title = QStringLiteral("Write the report");
    hub->handle(VerdaleDeepLink::focus(first));
    const QPointer<QMessageBox> box = question.box();
    ASSERT_TRUE(box);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == box; }));
    hub.advance(KeyGate::quietSeconds + 0.5);
    ASSERT_TRUE(box->findChild<KeyGate *>()->isOpen()) << "it listens";

    VerdaleDeepLink::Focus newer;
    newer.taskID = QStringLiteral("t2");
    newer.title = QStringLiteral("Plan the week");
    hub->handle(VerdaleDeepLink::focus(newer));
    ASSERT_EQ(question.box(), box.data()) << "the same question";
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("Plan the week")));
    EXPECT_FALSE(box->informativeText().contains(QStringLiteral("Write the report")));
    hub.advance(0.2);
    typeKey(Qt::Key_Return);
    EXPECT_EQ(question.box(), box.data()) << "a Return as it changed answers nothing";

    hub.advance(KeyGate::quietSeconds + 0.5);
    typeKey(Qt::Key_Tab);
    hub.advance(KeyGate::lookSeconds);
    typeKey(Qt::Key_Return);
    EXPECT_FALSE(question.box()) << "answered";
    EXPECT_FALSE(hub->focusLinks().awaitingConfirmation());
    EXPECT_FALSE(hub->sessions().currentSession()->currentLink()) << "kept the session";
}
