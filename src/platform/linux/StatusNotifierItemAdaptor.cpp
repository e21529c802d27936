/*
 * Answers the host's property reads and clicks on behalf of the item. The getters keep no state:
 * texts and icon come from the item at each read, so the item must hold a new value before it
 * emits a change signal here. Pictures are turned into the protocol's byte layout on the way out,
 * and the stream operators give Qt the wire form of the two structures, which registerTypes() must
 * make known before the object is exported. Clicks go the other way, as the item's activated
 * signal.
 */
#include "StatusNotifierItemAdaptor.h"

#include "ActivationToken.h"
#include "StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QtEndian>

namespace stillwick {
namespace {

const QString category = QStringLiteral("ApplicationStatus");
// Always shown: the item is the app's one permanent place on the desktop.
const QString activeStatus = QStringLiteral("Active");
// Qt's items without a menu give this path, which hosts take for "no menu".
const QString noMenuPath = QStringLiteral("/NO_DBUSMENU");
constexpr int largestPixmap = 64;

} // namespace

QList<StatusNotifierPixmap> StatusNotifierPixmap::fromIcon(const QIcon &icon)
{
    QList<StatusNotifierPixmap> result;
    QList<QSize> sizes = icon.availableSizes();
    // An icon that names no sizes, as a scalable one may, is drawn at the usual tray sizes
    // instead.
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    for (const QSize &size : sizes) {
        // Either side over the limit drops the size: 64x64 stays, 128x128 goes. An icon with
        // larger sizes alone gives an empty list.
        if (size.width() > largestPixmap || size.height() > largestPixmap)
            continue;
        // Device pixels, whatever the screen's ratio: the host scales what it takes.
        QImage image = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        StatusNotifierPixmap pixmap{image.width(), image.height(), {}};
        // Four bytes a pixel with no padding between rows: 22x22 takes 1936 bytes. Widening the
        // first factor keeps the product out of int.
        pixmap.argb.resize(qsizetype(image.width()) * image.height() * 4);
        auto *out = reinterpret_cast<quint32 *>(pixmap.argb.data());
        // Each row is fetched by its own start, while the output runs on unbroken. The pixel
        // 0xFF102030 leaves as the bytes FF 10 20 30, whatever the machine's byte order.
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        result.append(pixmap);
    }
    return result;
}

// The order of the fields here makes the signature (iiay); the reading operator must keep to the
// same order.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

// The pixmaps in the middle go out through the operator above, as an array of structures.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

// Being the item's child is what lets ExportAdaptors find the adaptor, and the item deletes it.
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem *item)
    : QDBusAbstractAdaptor(item), m_item(item)
{
}

void StatusNotifierItemAdaptor::registerTypes()
{
    // The pixmap comes first, since the other two types are built from it.
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<StatusNotifierPixmaps>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
}

QString StatusNotifierItemAdaptor::category() const
{
    // Qualified, because the bare name would mean this method and not the constant.
    return stillwick::category;
}

QString StatusNotifierItemAdaptor::id() const
{
    return QCoreApplication::applicationName();
}

QString StatusNotifierItemAdaptor::title() const
{
    return QGuiApplication::applicationDisplayName();
}

QString StatusNotifierItemAdaptor::status() const
{
    return activeStatus;
}

QString StatusNotifierItemAdaptor::iconName() const
{
    // Empty unless a picture file was written, which leaves other hosts to the pixmaps.
    return m_item->iconFile();
}

StatusNotifierPixmaps StatusNotifierItemAdaptor::iconPixmap() const
{
    // Drawn afresh at every read; nothing is cached.
    return StatusNotifierPixmap::fromIcon(m_item->icon());
}

StatusNotifierToolTip StatusNotifierItemAdaptor::toolTip() const
{
    // The text travels as the title; icon name, pixmaps and description stay empty.
    return {QString(), {}, m_item->toolTip(), QString()};
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    return QDBusObjectPath(noMenuPath);
}

QString StatusNotifierItemAdaptor::label() const
{
    return m_item->label();
}

QString StatusNotifierItemAdaptor::labelGuide() const
{
    return m_item->labelGuide();
}

// The host's coordinates are passed on unchanged, here and in the two slots below.
void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    Q_EMIT m_item->activated(QPoint(x, y));
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    Q_EMIT m_item->activated(QPoint(x, y));
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    Q_EMIT m_item->activated(QPoint(x, y));
}

// Does nothing, but the slot has to exist: without it a host's call would be answered with an
// error.
void StatusNotifierItemAdaptor::Scroll(int, const QString &) {}

// Only keeps the token; the click itself comes as a call of its own.
void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString &token)
{
    // The click's token, for the popover to take the focus with on Wayland.
    ActivationToken::adopt(token);
}

} // namespace stillwick
