#include "FocusLinkQuestion.h"

#include "sessions/SessionManager.h"
#include "shell/AppModel.h"
#include "shell/FocusLinks.h"
#include "shell/OverlayPresenter.h"
#include "views/common/KeyGate.h"
#include "views/common/KeyHint.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtMath>

namespace stillwick {
namespace {

const QString titleText = QStringLiteral("Open this focus link?");
const QString asksText = QStringLiteral("A link asks to focus on “%1”");
const QString aTaskText = QStringLiteral("a planner task");
const QString forMinutesText = QStringLiteral(" for %1 minutes");
const QString forOneMinuteText = QStringLiteral(" for 1 minute");
const QString followedText = QStringLiteral("; open it only if you followed it yourself.");
const QString startsText = QStringLiteral(". Opening it starts a session on it");
const QString endsBreakText = QStringLiteral(". Opening it ends the break running now");
const QString switchesText = QStringLiteral(". Opening it moves the session running now onto this task");
const QString alreadyRunningText = QStringLiteral(". It is already running, so opening it changes nothing.");
const QString openText = QStringLiteral("Open Link");
const QString keepText = QStringLiteral("Keep Session");

// A title bar's title font next to the app's, and the room its icon and buttons take.
constexpr qreal titleScale = 1.25;
constexpr int titleBarButtonsRoom = 160;

} // namespace

FocusLinkQuestion::FocusLinkQuestion(AppModel &hub, std::function<QWidget *()> window, QObject *parent)
    : QObject(parent), m_hub(hub), m_window(std::move(window))
{
    connect(&m_hub.focusLinks(), &FocusLinks::awaitingConfirmationChanged, this, &FocusLinkQuestion::follow);
    // What opening the link would do follows the session and the week's list.
    connect(&m_hub.sessions(), &SessionManager::currentSessionChanged, this, &FocusLinkQuestion::follow);
    connect(&m_hub, &AppModel::verdaleTasksChanged, this, &FocusLinkQuestion::follow);
    connect(&m_hub.overlay(), &OverlayPresenter::windowsChanged, this, &FocusLinkQuestion::place);
    follow();
}

FocusLinkQuestion::~FocusLinkQuestion()
{
    delete m_box;
}

QString FocusLinkQuestion::message(const VerdaleDeepLink::Focus &focus,
                                   const std::optional<QString> &taskTitle,
                                   VerdaleRouter::Action::Kind action)
{
    using Kind = VerdaleRouter::Action::Kind;
    QString title = focus.title && !focus.title->trimmed().isEmpty() ? focus.title->trimmed() : QString();
    if (title.isEmpty() && taskTitle && !taskTitle->isEmpty())
        title = *taskTitle;
    QString text =
        title.isEmpty() ? QStringLiteral("A link asks to focus on ") + aTaskText : asksText.arg(title);
    // A moved link keeps the running session's clock: the length only counts for a start.
    const bool starts = action == Kind::start || action == Kind::endBreakAndStart;
    if (focus.minutes && starts)
        text += *focus.minutes == 1 ? forOneMinuteText : forMinutesText.arg(*focus.minutes);
    switch (action) {
    case Kind::start:
        return text + startsText + followedText;
    case Kind::endBreakAndStart:
        return text + endsBreakText + followedText;
    case Kind::switchLink:
        return text + switchesText + followedText;
    case Kind::alreadyRunning:
        break;
    }
    return text + alreadyRunningText;
}

void FocusLinkQuestion::follow()
{
    const std::optional<VerdaleDeepLink::Focus> &focus = m_hub.focusLinks().awaitingConfirmation();
    if (!focus) {
        // Answered, or withdrawn by the hub: the question goes without answering again.
        discardBox();
        return;
    }
    std::optional<QString> taskTitle;
    for (const VerdaleTask &task : m_hub.verdaleTasks()) {
        if (task.id == focus->taskID)
            taskTitle = task.title;
    }
    const QString text = message(*focus, taskTitle, m_hub.focusLinks().action(*focus).kind);
    if (m_box) {
        if (text == m_text)
            return;
        // A newer link took the place of the one asked about: a question the user has not read.
        m_text = text;
        showText();
        if (KeyGate *gate = m_box->findChild<KeyGate *>())
            gate->broughtForward();
        return;
    }
    ask(m_window ? m_window() : nullptr, text);
}

void FocusLinkQuestion::place()
{
    if (!m_box)
        return;
    QWidget *window = m_window ? m_window() : nullptr;
    if (window == m_box->parentWidget())
        return;
    // Asked again over its new place: the old one may be a window on its way out.
    const QString text = m_text;
    discardBox();
    ask(window, text);
}

void FocusLinkQuestion::showText()
{
    if (!m_box)
        return;
    const KeyGate *gate = m_box->findChild<KeyGate *>();
    m_box->setInformativeText(
        gate && gate->isHintShown() ? m_text + QStringLiteral("\n\n") + KeyHint::text + u'.' : m_text);
}

void FocusLinkQuestion::discardBox()
{
    if (!m_box)
        return;
    QMessageBox *box = m_box;
    m_box = nullptr;
    box->disconnect(this);
    box->close();
    box->deleteLater();
}

void FocusLinkQuestion::ask(QWidget *window, const QString &text)
{
    auto *box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("focusLinkQuestion"));
    // It comes up unasked, over whatever the user was typing into; the hint goes under its text.
    auto *gate = new KeyGate(box, m_hub.keyboard(), KeyGate::Lasting::always, KeyGate::HintPlace::byWindow);
    connect(gate, &KeyGate::hintChanged, this, &FocusLinkQuestion::showText);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(titleText);
    box->setText(titleText);
    m_text = text;
    box->setInformativeText(text);
    m_open = box->addButton(openText, QMessageBox::AcceptRole);
    m_open->setObjectName(QStringLiteral("openLinkButton"));
    QPushButton *keep = box->addButton(keepText, QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepSessionButton"));
    // Keeping what runs is the safe answer, for Return as for Escape.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // The window manager sets the title in a font of its own, often bold and larger than the
    // app's, beside its buttons: the box must be wide enough for that, not only for its text.
    QFont titleFont = box->font();
    titleFont.setBold(true);
    // A font given in pixels has no point size to scale (it reads -1).
    if (titleFont.pixelSize() > 0)
        titleFont.setPixelSize(qCeil(titleFont.pixelSize() * titleScale));
    else
        titleFont.setPointSizeF(titleFont.pointSizeF() * titleScale);
    const int titleRoom = QFontMetrics(titleFont).horizontalAdvance(titleText) + titleBarButtonsRoom;
    // The box sizes itself round its text, whose label keeps the width it is given; the box
    // lays itself out anew when its style comes, so the width goes on the label, not the layout.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setMinimumWidth(titleRoom);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    connect(box, &QMessageBox::finished, this, [this, box] {
        const bool open = box->clickedButton() == m_open;
        m_box = nullptr;
        box->deleteLater();
        Q_EMIT answered();
        if (open)
            m_hub.focusLinks().confirm();
        else
            m_hub.focusLinks().decline();
    });
    m_box = box;
    box->open();
}

} // namespace stillwick
