#include "GuiTestSupport.h"
#include "views/common/TickingLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <gtest/gtest.h>

using namespace stillwick;

namespace {

// Counts the layout's requests to be worked out again, as the window's layout hears them.
class LayoutRequests : public QObject {
public:
    explicit LayoutRequests(QWidget *window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::LayoutRequest;
        return false;
    }
};

} // namespace

TEST(TickingLabel, ATextThatFitsIsOnlyDrawnAndOneThatDoesNotResizesTheLabel)
{
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *label = new TickingLabel;
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    label->setTickingText(QStringLiteral("11:11"));
    window.show();
    QCoreApplication::processEvents();
    LayoutRequests requests(&window);

    // What a plain label of the same font needs for a text.
    const auto plainSize = [&](const QString &text) {
        QLabel plain(text);
        plain.setFont(label->font());
        return plain.sizeHint();
    };
    const auto change = [&](const QString &text) {
        requests.count = 0;
        label->setTickingText(text);
        QCoreApplication::processEvents();
        EXPECT_EQ(label->text(), text);
        EXPECT_GE(label->width(), plainSize(text).width()) << "the text fits: " << text.toStdString();
        EXPECT_EQ(label->height(), plainSize(text).height());
        return requests.count;
    };
    // Each case: the new text, and whether the window's layout is worked out again.
    struct Case {
        QString text;
        bool relayout;
    };
    const Case cases[] = {
        {QStringLiteral("11:10"), false}, // a tick: the same room
        {QStringLiteral("11:11"), false},
        {QStringLiteral("WW:WW"), true},  // wider characters: the label grows
        {QStringLiteral("11:11"), false}, // and keeps its room for the next
        {QStringLiteral("9:59"), true},   // a character less: the label takes the text's size
    };
    for (const Case &c : cases)
        EXPECT_EQ(change(c.text) > 0, c.relayout) << c.text.toStdString();
    EXPECT_EQ(label->size(), plainSize(QStringLiteral("9:59")));

    // A larger font takes its room at once.
    QFont larger = label->font();
    larger.setPixelSize(40);
    label->setFont(larger);
    EXPECT_EQ(label->size(), plainSize(QStringLiteral("9:59")));
}
