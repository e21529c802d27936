"""Starts Stillwick and a minimal Qt tray app on the current X server and session bus, and
prints side by side: the time from exec to the tray item registered, the resident memory after an idle minute (Stillwick with a running session), and
the CPU used over that minute; then the same minute again with Stillwick's windows closed. Run by bench/app-benchmark, which sets up the display, the bus
with the tray's watcher, and a home holding a year of history.

Usage: app_benchmark.py <stillwick> <minimal-tray-app> <idle-seconds>
"""
import os
import subprocess
import sys
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = 'org.kde.StatusNotifierWatcher'


class Watcher:
    """Records when each process registers its item with the tray's watcher."""

    def __init__(self, bus):
        self.bus = bus
        self.registered = {}  # pid -> (monotonic seconds, item service)
        bus.add_signal_receiver(self.on_registered, 'StatusNotifierItemRegistered', WATCHER)

    def on_registered(self, service):
        at = time.monotonic()
        daemon = self.bus.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus')
        pid = daemon.GetConnectionUnixProcessID(str(service), dbus_interface='org.freedesktop.DBus')
        self.registered[int(pid)] = (at, str(service))


def run_until(loop, condition, timeout):
    deadline = time.monotonic() + timeout
    context = loop.get_context()
    while not condition():
        if time.monotonic() > deadline:
            return False
        context.iteration(False)
        time.sleep(0.001)
    return True


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def resident_mb(pid):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1]) / 1024
    return float('nan')


def start(loop, watcher, command, env):
    began = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if not run_until(loop, lambda: process.pid in watcher.registered, 30):
        process.kill()
        sys.exit(f'app-benchmark: {command[0]} registered no tray item within 30 s')
    return process, watcher.registered[process.pid][0] - began


def main():
    stillwick, minimal, idle = sys.argv[1], sys.argv[2], float(sys.argv[3])
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    loop = GLib.MainLoop()
    env = dict(os.environ, QT_QPA_PLATFORM='xcb')

    # Stillwick once before, as on a computer it has run on: a first start also writes the
    # settings it seeds, which a year of history says were written long ago.
    first, _ = start(loop, watcher, [stillwick], env)
    first.terminate()
    first.wait(10)

    # The minimal app first, then Stillwick, each started alone so neither slows the other.
    small, small_start = start(loop, watcher, [minimal], env)
    app, app_start = start(loop, watcher, [stillwick], env)

    # A running session, started as a user does: the tray item is clicked and Return pressed
    # in the popover, whose Start button has the focus.
    item = watcher.registered[app.pid][1]
    bus.get_object(item, '/StatusNotifierItem').Activate(
        dbus.Int32(40), dbus.Int32(10), dbus_interface='org.kde.StatusNotifierItem')
    time.sleep(1)
    subprocess.run(['xdotool', 'key', 'Return'], check=True)
    time.sleep(1)
    tooltip = bus.get_object(item, '/StatusNotifierItem').Get(
        'org.kde.StatusNotifierItem', 'ToolTip', dbus_interface=dbus.PROPERTIES_IFACE)
    running = str(tooltip[2]) not in ('', 'Stillwick')

    def idle_run():
        cpu_before = {p.pid: cpu_seconds(p.pid) for p in (small, app)}
        began = time.monotonic()
        run_until(loop, lambda: time.monotonic() - began >= idle, idle + 5)
        elapsed = time.monotonic() - began
        cpu = {p.pid: 100 * (cpu_seconds(p.pid) - cpu_before[p.pid]) / elapsed for p in (small, app)}
        rss = {p.pid: resident_mb(p.pid) for p in (small, app)}
        return elapsed, cpu, rss

    # As the start left it: the main window (shown at launch) and the popover open.
    elapsed, cpu, rss = idle_run()
    # Then as a user leaves it: the popover closed (Escape) and the main window closed (Alt+F4
    # closes it in openbox), the session still running in the tray.
    subprocess.run(['xdotool', 'key', 'Escape'], check=True)
    for window in subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(app.pid), '--name', '.'],
                                 capture_output=True, text=True).stdout.split():
        subprocess.run(['xdotool', 'windowactivate', '--sync', window, 'key', 'alt+F4'], check=False)
    time.sleep(1)
    left_open = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(app.pid), '--name', '.'],
                               capture_output=True, text=True).stdout.split()
    closed_elapsed, closed_cpu, closed_rss = idle_run()

    print(f'{"":34}{"Stillwick":>12}{"minimal tray":>14}{"difference":>12}')
    print(f'{"exec to tray item registered (ms)":34}{app_start * 1000:12.0f}{small_start * 1000:14.0f}'
          f'{(app_start - small_start) * 1000:12.0f}')
    print(f'{"resident after idle (MB)":34}{rss[app.pid]:12.1f}{rss[small.pid]:14.1f}'
          f'{rss[app.pid] - rss[small.pid]:12.1f}')
    print(f'{"CPU over the idle run (%)":34}{cpu[app.pid]:12.3f}{cpu[small.pid]:14.3f}'
          f'{cpu[app.pid] - cpu[small.pid]:12.3f}')
    print(f'{"windows closed: resident (MB)":34}{closed_rss[app.pid]:12.1f}{closed_rss[small.pid]:14.1f}'
          f'{closed_rss[app.pid] - closed_rss[small.pid]:12.1f}')
    print(f'{"windows closed: CPU (%)":34}{closed_cpu[app.pid]:12.3f}{closed_cpu[small.pid]:14.3f}'
          f'{closed_cpu[app.pid] - closed_cpu[small.pid]:12.3f}')
    print(f'idle runs: {elapsed:.0f} s with the main window and popover open, then {closed_elapsed:.0f} s with '
          f'{"both closed" if not left_open else str(len(left_open)) + " window(s) still open"}; '
          f'Stillwick session running: {"yes, " + str(tooltip[2]) if running else "NO"}; '
          f'Stillwick was started once before')

    for process in (app, small):
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
    return 0 if running else 1


if __name__ == '__main__':
    sys.exit(main())
