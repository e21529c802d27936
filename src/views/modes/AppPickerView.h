/*
 * Declares what puts an AppPickerModel on screen: a list model with a copy of its rows, a delegate
 * that paints them and a dialog that owns both models. Rows reach the list through render() and
 * setRows(), while input goes straight to the picker's model.
 */
#pragma once

#include "AppPickerModel.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QStyledItemDelegate>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace stillwick {

// The picker's rows for a list view.
class AppPickerRows : public QAbstractListModel {
public:
    // Numbered past Qt::UserRole, clear of Qt's own roles such as DisplayRole, which carries the
    // name.
    enum Role { idRole = Qt::UserRole + 1, iconNameRole, selectedRole, extraRole };

    using QAbstractListModel::QAbstractListModel;
    void setRows(const QList<AppPickerModel::Row> &rows);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<AppPickerModel::Row> m_rows;
};

// Draws a row: the app's icon, its name over its id, and the check mark.
class AppPickerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The application picker sheet.
class AppPickerView : public QDialog {
    Q_OBJECT
public:
    // Hides QWidget::size() within this class; the widget's actual size needs the qualified name.
    static constexpr QSize size{520, 520};

    AppPickerView(InstalledApps &apps, const QString &title, const QStringList &selection,
                  QWidget *parent = nullptr);

    // Gives the caller access to onSelection, onClose and appear(), none of which the view sets or
    // calls itself.
    AppPickerModel &model() { return m_model; }
    QListView *list() const { return m_list; }
    // The Browse… dialog while it is open.
    QFileDialog *browseDialog() const { return m_browse; }

protected:
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render(const AppPickerModel::State &state);
    void browse();

    AppPickerModel m_model;
    AppPickerRows m_rows;
    QLineEdit *m_search;
    QToolButton *m_clear;
    QListView *m_list;
    QLabel *m_loading;
    QLabel *m_count;
    // Turns null by itself once the closed dialog is deleted.
    QPointer<QFileDialog> m_browse;
};

} // namespace stillwick
