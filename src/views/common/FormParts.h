#pragma once

#include "Theme.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

class QButtonGroup;
class QFormLayout;
class QHBoxLayout;
class QFrame;
class QGroupBox;
class QLabel;
class QLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

#include <QWidget>

namespace stillwick {

// The page inside a form's scroll area. It sizes itself: as wide as the scroll area's viewport
// and as tall as its rows need at that width (at least the viewport's height). A resizable
// scroll area gets the height of form layouts with wrapped texts wrong and squeezes rows.
class FormPage : public QWidget {
public:
    explicit FormPage(QScrollArea *scroll);
    int heightForWidth(int width) const override;
    // Sizes the page again once control returns to the loop; call after changing its rows.
    void fit();
    // Fits the page, then scrolls it until the widget shows: a result that came below the fold.
    void reveal(QWidget *widget);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitNow();
    // The wrapped texts shown with less than the height their width needs: each with its width
    // and that height.
    QHash<const QWidget *, QSize> cutTexts() const;
    // Whether every wrapped text shown has the height its width needs, or is left cut as it was.
    bool textsWhole() const;

    static constexpr int maximumRemeasures = 2;
    QScrollArea *m_scroll;
    bool m_fitPending = false;
    int m_remeasures = 0;
    // The texts still cut when the remeasures ran out.
    QHash<const QWidget *, QSize> m_leftCut;
    QPointer<QWidget> m_revealed;
};

// The small pieces the grouped forms of the setup screens are built from.
namespace FormParts {

// A text in a font role and a colour role; wraps when `wraps`.
QLabel *label(const QString &text, FontRole font, ColorRole role, bool wraps = false);
// A symbol drawn in a role at `pixels`.
QLabel *symbol(const QString &name, ColorRole role, int pixels);
// A thin line across.
QFrame *divider();
// A borderless icon button with its help text.
QToolButton *iconButton(const QString &symbol, ColorRole role, const QString &help);
// A titled section of a grouped form, with its rows in a form layout.
QGroupBox *section(const QString &title, const QString &objectName, QFormLayout **rows);
// A section followed by its footer, as one widget.
QWidget *withFooter(QGroupBox *section, QLabel **footer, const QString &text);
// Gives the labels of every form the widest one's width, so that the fields of all the forms
// (the sections of one screen) start at one x. Run again when rows come or go.
void shareLabelColumn(const QList<QFormLayout *> &forms);
// The row of buttons at the foot of a dialog: 12 px in from its edges, the buttons 8 px apart
// (the style's own spacing leaves a plain button and a filled one all but touching).
QHBoxLayout *buttonBar();
// Empties a layout; its widgets leave at once and are deleted once control returns to the loop.
void clear(QLayout *layout);
// Makes an exclusive group of checkable buttons one stop of the Tab chain, entered as Qt enters
// a group of radio buttons once it has been in it: on the checked button (the first while none
// is). The arrows move among the group's buttons and check the one they reach (Qt's own); Tab
// leaves the group. Qt itself lets every button take Tab until one of them first has the focus,
// so the first Tab came to the first button, whatever was chosen.
void oneTabStop(QButtonGroup *group);
// For a combo box or spin box on a page: the wheel and the page keys move the page around it,
// focused or not, and never its value, which nothing on screen would show changing. The value
// changes by its arrows, keys, typing or its open list. The wheel does not give it the focus.
void keepValueFromPage(QWidget *control);

} // namespace FormParts
} // namespace stillwick
