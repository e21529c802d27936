#pragma once

#include "VerdaleRowDelegate.h"
#include "VerdaleScreenModel.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace stillwick {

class BusyIndicator;
class SymbolView;
class VerdaleRowsModel;

// The main window's planner screen: the sign-in form while signed out; once signed in the
// account with its sync line, the notices, and this week's tasks and today's habits, or what
// kept them from loading. It shows the model's state and hands every click to it.
class VerdaleScreenView : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the model.
    explicit VerdaleScreenView(VerdaleScreenModel *model, QWidget *parent = nullptr);
    ~VerdaleScreenView() override;

    VerdaleScreenModel &model() const { return *m_model; }
    // Where a part of a task's or habit's row lies in the list's viewport (empty when the row
    // is not listed): what a pointer clicks.
    QRect rowPartRect(const QString &id, VerdaleRowDelegate::Part part) const;
    // The row menu that is open, if any.
    QMenu *openMenu() const { return m_menu; }
    // The double-start confirmation while it is up.
    QMessageBox *confirmation() const { return m_confirmation; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSignIn();
    QWidget *buildSignedIn();
    QWidget *notice(const QString &name, const QString &symbol, ColorRole tint, QLabel **text,
                    QAbstractButton *trailing);
    void render();
    void renderSymbols();
    void showMenu(const QString &id, const QRect &control);
    void updateConfirmation(const std::optional<QString> &title);

    VerdaleScreenModel *m_model;
    VerdaleScreenModel::State m_shown;
    bool m_rendered = false;
    QStackedWidget *m_pages;

    // Signed out.
    SymbolView *m_linkSymbol;
    QWidget *m_waiting;
    QWidget *m_choices;
    QPushButton *m_google;
    QToolButton *m_disclosure;
    QWidget *m_form;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QPushButton *m_signIn;
    QLabel *m_signInError;
    QLabel *m_keyringNote;

    // Signed in.
    QLabel *m_account;
    QLabel *m_syncLine;
    QToolButton *m_refresh;
    BusyIndicator *m_refreshSpinner;
    QWidget *m_accountNotice;
    QLabel *m_accountNoticeText;
    QWidget *m_webTimerNotice;
    QLabel *m_webTimerNoticeText;
    QWidget *m_keyringNotice;
    QLabel *m_keyringNoticeText;
    QStackedWidget *m_content;
    QLabel *m_loadErrorSymbol;
    QLabel *m_loadErrorText;
    QListView *m_list;
    VerdaleRowsModel *m_rows;
    VerdaleRowDelegate *m_delegate;

    QPointer<QMenu> m_menu;
    QPointer<QMessageBox> m_confirmation;
    QPushButton *m_confirmButton = nullptr;
};

} // namespace stillwick
