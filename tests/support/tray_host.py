"""A tray host's reading of the items in its tray, as xfce4-panel's status notifier host does it:
the whole item (Properties.GetAll, its pictures with it) after each signal that says a part of it
changed; the label's signal it ignores. Counts per item, by its unique bus name, the signals
heard, the reads answered and the bytes of their replies as they came over the bus.

Used by the tests' tray watcher (status_notifier_watcher.py) and by bench/app_benchmark.py. It
takes a connection of its own and is served by the GLib main loop of the thread that made it.
"""
from gi.repository import Gio, GLib

ITEM_INTERFACE = 'org.kde.StatusNotifierItem'
# The signals after which xfce4-panel 4.18 reads an item whole.
REREAD_SIGNALS = ('NewTitle', 'NewIcon', 'NewAttentionIcon', 'NewOverlayIcon', 'NewToolTip')
HOST_INTERFACE = 'app.stillwick.Test.TrayHost'
_HOST_NODE = Gio.DBusNodeInfo.new_for_xml(f"""
<node><interface name="{HOST_INTERFACE}">
  <method name="ReadsOf">
    <arg direction="in" type="s"/>
    <arg direction="out" type="u"/><arg direction="out" type="u"/><arg direction="out" type="t"/>
  </method>
</interface></node>""")


class ReadingHost:
    def __init__(self):
        self.connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.heard = {}
        self.answered = {}
        self.bytes = {}
        self.connection.signal_subscribe(None, ITEM_INTERFACE, None, None, None, Gio.DBusSignalFlags.NONE,
                                         self._on_signal)

    def _on_signal(self, connection, sender, path, _interface, signal, _parameters):
        if signal not in REREAD_SIGNALS:
            return
        self.heard[sender] = self.heard.get(sender, 0) + 1
        read = Gio.DBusMessage.new_method_call(sender, path, 'org.freedesktop.DBus.Properties', 'GetAll')
        read.set_body(GLib.Variant('(s)', (ITEM_INTERFACE,)))
        connection.send_message_with_reply(read, Gio.DBusSendMessageFlags.NONE, -1, None, self._on_reply, sender)

    def _on_reply(self, connection, result, sender):
        size = 0
        try:
            size = len(connection.send_message_with_reply_finish(result).to_blob(Gio.DBusCapabilityFlags.NONE))
        except GLib.Error:
            pass  # the item went away: nothing read
        self.answered[sender] = self.answered.get(sender, 0) + 1
        self.bytes[sender] = self.bytes.get(sender, 0) + size

    def serve(self, name):
        """Answers ReadsOf(item) -> (heard, answered, bytes) under `name`, at /TrayHost on
        HOST_INTERFACE: on the connection the item's signals come in on, so that a question sent
        after an item's signal is answered after that signal was heard."""
        self.connection.register_object('/TrayHost', _HOST_NODE.interfaces[0], self._on_call, None, None)
        self.connection.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                  'RequestName', GLib.Variant('(su)', (name, 4)), None, Gio.DBusCallFlags.NONE,
                                  -1, None)

    def _on_call(self, _connection, _sender, _path, _interface, _method, parameters, invocation):
        invocation.return_value(GLib.Variant('(uut)', self.reads(parameters.unpack()[0])))

    def reads(self, item):
        """(signals heard, reads answered, bytes read) so far for an item, by any of its names."""
        if not item.startswith(':'):
            item = self.connection.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                             'GetNameOwner', GLib.Variant('(s)', (item,)), GLib.VariantType('(s)'),
                                             Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        return self.heard.get(item, 0), self.answered.get(item, 0), self.bytes.get(item, 0)
