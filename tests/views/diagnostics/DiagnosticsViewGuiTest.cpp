#include "HubTestSupport.h"
#include "TestSupport.h"
#include "blocking/InstalledApps.h"
#include "shell/Diagnostics.h"
#include "testing/TaskOutcome.h"
#include "views/diagnostics/DiagnosticsView.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace stillwick {
namespace {

class DiagnosticsViewTest : public ::testing::Test {
protected:
    DiagnosticsViewTest()
    {
        hub->diagnostics().runSelfCheck = [] {
            return QList<Diagnostics::EngineResult>{{QStringLiteral("x"), false}};
        };
        hub->diagnostics().trayArtwork = [] { return Diagnostics::TrayArtwork{true, true, true, true}; };
        view.resize(700, 500);
        view.show();
    }

    template <typename T> T *child(const QString &name) const { return view.findChild<T *>(name); }
    QString title() const { return child<QLabel>(QStringLiteral("diagnosticsTitle"))->text(); }
    QList<QWidget *> rows() const
    {
        QList<QWidget *> list;
        for (QWidget *widget : view.findChildren<QWidget *>()) {
            if (widget->objectName().startsWith(QStringLiteral("row/")))
                list.append(widget);
        }
        return list;
    }

    test::ViewsHub hub;
    DiagnosticsView view{new DiagnosticsModel(*hub)};
};

TEST_F(DiagnosticsViewTest, AFreshScreenInvitesARun)
{
    EXPECT_EQ(title(), QStringLiteral("Not run yet"));
    EXPECT_TRUE(child<QWidget>(QStringLiteral("nothingCheckedView"))->isVisible());
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("copyReportButton"))->isVisible());
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("runAllButton"))->isEnabled());
}

TEST_F(DiagnosticsViewTest, TheInvitationTakesItsFullWidthAndKeepsEveryLine)
{
    // The main window's narrowest detail column, its usual one, and a wide one.
    for (const int width : {540, 700, 1200}) {
        view.resize(width, 500);
        QApplication::processEvents();
        const QLabel *description = child<QLabel>(QStringLiteral("nothingCheckedDescription"));
        EXPECT_GE(description->height(), description->heightForWidth(description->width()))
            << "clipped at " << width;
        EXPECT_GE(description->height(), 2 * description->fontMetrics().lineSpacing())
            << "the long description wraps onto several lines at " << width;
        EXPECT_EQ(description->width(), 420) << "the room there is, up to 420, at " << width;
        EXPECT_NEAR(description->geometry().center().x(), description->parentWidget()->width() / 2, 2)
            << "centred at " << width;
    }
}

// A run started from the keys gives them back to "Run all checks" when it ends: disabled for the
// run, the button handed them on for good (in the main window to the sidebar).
TEST_F(DiagnosticsViewTest, ARunFromTheKeysGivesThemBackToItsButton)
{
    hub.fakes.workspace.launch(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
    QApplication::setActiveWindow(&view);
    auto *run = child<QPushButton>(QStringLiteral("runAllButton"));
    run->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(run->hasFocus());
    QTest::keyClick(run, Qt::Key_Space);
    ASSERT_TRUE(hub->diagnostics().isRunning());
    EXPECT_FALSE(run->hasFocus());
    ASSERT_TRUE(test::waitUntil([&] {
        if (hub->diagnostics().isRunning())
            hub.advance(0.05);
        return !hub->diagnostics().isRunning();
    }));
    EXPECT_TRUE(run->hasFocus());
}

TEST_F(DiagnosticsViewTest, ARunFillsTheRowsThenTheCopyGoesToTheClipboard)
{
    // The hide test has a spare app to hide, so the run waits on the clock half-way.
    hub.fakes.workspace.launch(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
    child<QPushButton>(QStringLiteral("runAllButton"))->click();
    EXPECT_EQ(title(), QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("runAllButton"))->isEnabled());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("runSpinner"))->isVisible());
    EXPECT_EQ(rows().size(), 4); // engine, history, notifications, websites so far
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("copyReportButton"))->isVisible());

    ASSERT_TRUE(test::waitUntil([&] {
        if (hub->diagnostics().isRunning())
            hub.advance(0.05);
        return !hub->diagnostics().isRunning();
    }));
    EXPECT_EQ(title(), Diagnostics::summary(hub->diagnostics().items()));
    EXPECT_TRUE(title().endsWith(QStringLiteral(" found"))) << title().toStdString();
    EXPECT_EQ(rows().size(), 9);
    QWidget *apps = child<QWidget>(QStringLiteral("row/Installed apps"));
    ASSERT_TRUE(apps);
    QPushButton *rescan = apps->findChild<QPushButton *>(QStringLiteral("fix"));
    ASSERT_TRUE(rescan);
    EXPECT_EQ(rescan->text(), QStringLiteral("Rescan"));
    EXPECT_FALSE(
        child<QWidget>(QStringLiteral("row/Sounds"))->findChild<QPushButton *>(QStringLiteral("fix")));
    EXPECT_EQ(child<QWidget>(QStringLiteral("row/Session engine"))
                  ->findChild<QLabel *>(QStringLiteral("status"))
                  ->property("symbolName"),
              QStringLiteral("xmark.circle.fill"));
    // A scan of few entries may end before the click returns, so watch it start instead.
    int loadingChanges = 0;
    QObject::connect(&hub->installedApps(), &InstalledApps::isLoadingChanged, [&] { ++loadingChanges; });
    rescan->click();
    EXPECT_GE(loadingChanges, 1) << "the rescan started a scan";

    QPushButton *copy = child<QPushButton>(QStringLiteral("copyReportButton"));
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), hub->diagnostics().report());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("Stillwick diagnostics \u2014 ") + title()));
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    hub.advance(1.5);
    copy->click(); // a second press keeps "Copied" only until 2 s after the first
    hub.advance(0.5);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy report"));
    hub.advance(1.5); // the second press's reset ends on a cleared label and leaves it so
    EXPECT_EQ(copy->text(), QStringLiteral("Copy report"));
    test::waitUntil([&] { return !hub->installedApps().isLoading(); });
}

} // namespace
} // namespace stillwick
