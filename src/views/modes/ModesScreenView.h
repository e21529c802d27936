#pragma once

#include "ModeEditorView.h"
#include "ModesListModel.h"
#include "views/common/FormParts.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace stillwick {

class InstalledApps;

// The rows of the Modes section: drag a row by its body to a new place.
class ModeRowsWidget : public QWidget {
    Q_OBJECT
public:
    static QString mimeType();

    explicit ModeRowsWidget(QWidget *parent = nullptr);
    QVBoxLayout *rows() const { return m_rows; }
    // Where a drop at `y` puts the dragged rows: before the row whose middle is below it.
    int destination(int y) const;

    std::function<void(int from, int to)> onMove;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
    int m_indicator = -1;
};

// The Modes screen: the list of modes with New mode, the refused-deletion message, and the
// editor over the window while a mode is being edited.
class ModesScreenView : public QWidget {
    Q_OBJECT
public:
    ModesScreenView(ModeStore &store, InstalledApps *apps, QWidget *parent = nullptr);

    ModesListModel &model() { return m_model; }
    // The open editor; none while the editor is closed.
    ModeEditorView *editor() const { return m_editor; }

private:
    void render(const ModesListModel::State &state);
    QWidget *makeRow(const ModesListModel::Row &row, int index);

    ModesListModel m_model;
    InstalledApps *m_apps;
    ModeRowsWidget *m_rowsWidget;
    QPushButton *m_newMode;
    QWidget *m_block;
    FormPage *m_page;
    QLabel *m_blockText;
    QList<ModesListModel::Row> m_shownRows;
    QPointer<ModeEditorView> m_editor;
    std::optional<QUuid> m_editing;
};

} // namespace stillwick
