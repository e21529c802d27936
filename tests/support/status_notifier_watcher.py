"""A system tray host's watcher for tests (python3-dbusmock template).

It answers the questions Qt asks before it puts an item in the tray (a host is registered) and
keeps the items that register, so a test can find its item and talk to it. With the parameter
{"readingHost": true} it also reads each item whole after each change it announces, as
xfce4-panel's host does, and tells what it read under the name HOST_NAME (see tray_host.py).
"""
import os
import sys

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False
HOST_NAME = 'app.stillwick.Test.TrayHost'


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
    if parameters.get('readingHost'):
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        from tray_host import ReadingHost  # pylint: disable=import-outside-toplevel
        mock.host = ReadingHost()
        mock.host.serve(HOST_NAME)
