#pragma once

#include "DiagnosticsModel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace stillwick {

class BusyIndicator;

// The main window's Diagnostics screen: a header with the verdict, the copy and run buttons,
// then one row per check with its status symbol, its detail and its fix.
class DiagnosticsView : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the model.
    explicit DiagnosticsView(DiagnosticsModel *model, QWidget *parent = nullptr);

    DiagnosticsModel &model() const { return *m_model; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();
    QWidget *makeRow(const DiagnosticsModel::Row &row);

    DiagnosticsModel *m_model;
    DiagnosticsModel::State m_shown;
    bool m_rendered = false;
    QLabel *m_title;
    QLabel *m_subtitle;
    QPushButton *m_copy;
    QPushButton *m_run;
    bool m_runGaveKeys = false;
    QPointer<QWidget> m_keysDuringRun;
    BusyIndicator *m_spinner;
    QStackedWidget *m_body;
    QLabel *m_emptySymbol;
    QWidget *m_rowsPage;
    QVBoxLayout *m_rows;
};

} // namespace stillwick
