"""A system tray host's watcher for tests (python3-dbusmock template).

It answers the questions Qt asks before it puts an item in the tray (a host is registered) and
keeps the items that register, so a test can find its item and talk to it.
"""
import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'IsStatusNotifierHostRegistered': True,
        'ProtocolVersion': dbus.Int32(0),
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    }, signature='sv'))
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierItem', 's', '',
         "items = list(self.Get('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems'))\n"
         "items.append(args[0])\n"
         "self.Set('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems',"
         " dbus.Array(items, signature='s'))\n"
         "self.EmitSignal('org.kde.StatusNotifierWatcher', 'StatusNotifierItemRegistered', 's', [args[0]])"),
        ('RegisterStatusNotifierHost', 's', '', ''),
    ])
