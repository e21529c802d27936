#pragma once

#include "AppPickerView.h"
#include "ModeEditorModel.h"
#include "views/common/FormParts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;

namespace stillwick {

// A colour swatch of the editor: a filled circle, ringed while it is the mode's colour.
class TintSwatch : public QAbstractButton {
public:
    explicit TintSwatch(ModeTint tint, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ModeTint m_tint;
};

// An icon of the editor's icon row, on the mode's colour at a quarter while chosen.
class SymbolChoice : public QAbstractButton {
public:
    explicit SymbolChoice(const QString &symbol, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }
    void setTint(ModeTint tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    ModeTint m_tint = ModeTint::accent;
};

// The mode editor sheet: the Mode, Apps and Websites sections over Cancel and Save.
class ModeEditorView : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize size{520, 560};

    ModeEditorView(const FocusMode &mode, InstalledApps *apps, QWidget *parent = nullptr);

    ModeEditorModel &model() { return m_model; }
    AppPickerView *picker() const { return m_picker; }

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render(const ModeEditorModel::State &state);
    QWidget *modeSection();
    QWidget *appsSection();
    QWidget *sitesSection();

    ModeEditorModel m_model;
    InstalledApps *m_installedApps;
    QLineEdit *m_name;
    QComboBox *m_kind;
    QSpinBox *m_minutes;
    QButtonGroup *m_tints;
    QButtonGroup *m_symbols;
    QButtonGroup *m_rule;
    QCheckBox *m_hidesOffList;
    QCheckBox *m_hidesBlocked;
    QLabel *m_hidingNote;
    QWidget *m_appList;
    QVBoxLayout *m_appLines;
    QLineEdit *m_bundleField;
    QPushButton *m_addBundle;
    QLabel *m_bundleHint;
    QLabel *m_appsFooter;
    QVBoxLayout *m_siteLines;
    QLineEdit *m_siteField;
    QPushButton *m_addSite;
    QLabel *m_siteHint;
    QLabel *m_sitesNote;
    QPushButton *m_save;
    FormPage *m_page;
    QList<ModeEditorModel::AppLine> m_shownApps;
    QStringList m_shownSites;
    bool m_rendered = false;
    QPointer<AppPickerView> m_picker;
};

} // namespace stillwick
