#pragma once

#include "views/common/MainWindowScreen.h"
#include "views/common/SectionedListView.h"

#include <QStandardItemModel>

namespace stillwick {

class MainWindow;

// The main window's sidebar: the screens in their three titled groups. It lists the screens
// the window has, so a screen appears as soon as it is added to the window; a click selects it
// through the preferences, where other parts select screens too, and so does moving onto it
// from the keyboard, which passes over the group titles.
class MainWindowSidebar : public SectionedListView {
    Q_OBJECT
public:
    enum Role {
        screenRole = Qt::UserRole + 1,
        selectedIconRole, // the symbol in the highlighted text's colour
    };

    static constexpr int minimumWidth = 170;
    static constexpr int idealWidth = 190;
    static constexpr int maximumWidth = 240;
    // The list's inset from the column's edges, and the heights of a screen's row and of a
    // group's title (its text at the bottom, so the extra height sets the groups apart).
    static constexpr int inset = 8;
    static constexpr int rowHeight = 28;
    static constexpr int titleHeight = 26;

    explicit MainWindowSidebar(MainWindow &window, QWidget *parent = nullptr);

    // Lists the window's screens again (after screens were added).
    void rebuild();
    // Highlights the screen the window shows.
    void follow();
    // The row of a screen; invalid when the window does not have it.
    QModelIndex indexOf(MainWindowScreen::Screen screen) const;

    QSize sizeHint() const override;

protected:
    // The keys show the screen they land on.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    MainWindow &m_window;
    QStandardItemModel m_items;
};

} // namespace stillwick
