"""Starts Stillwick and a minimal Qt tray app on the current X server and session bus, and
prints side by side: the time from exec to the tray item registered, then, with a running session,
the CPU used over an idle minute and the resident memory after it in four states: Stillwick's main
window (on its timer screen) and popover open, the main window alone, the popover alone, and both
closed. A tray host stands by on the bus that reads an item whole, its pictures with it, after
each change it announces (as xfce4-panel's does); its reads and bytes are printed too. Run by
bench/app-benchmark, which sets up the display, the bus with the tray's watcher, and a home holding
a year of history. With a profile folder, `perf record -g` follows Stillwick through each state
into <folder>/<state>.data.

The setup screens are measured too, Settings and Modes in the main window, both before the
session starts and while it runs.

Usage: app_benchmark.py <stillwick> <minimal-tray-app> <idle-seconds> [profile-folder]
"""
import os
import signal
import subprocess
import sys
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'support'))
from tray_host import ReadingHost  # noqa: E402  pylint: disable=wrong-import-position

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
    profile_dir = sys.argv[4] if len(sys.argv) > 4 else None
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    host = ReadingHost()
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

    def settled_reads(process):
        """The host's reads of a process's item once each one begun is answered, so that a read
        counts with the signal that began it."""
        service = watcher.registered[process.pid][1]
        run_until(loop, lambda: host.reads(service)[1] == host.reads(service)[0], 10)
        return host.reads(service)

    def idle_run(name):
        recorder = None
        if profile_dir:
            recorder = subprocess.Popen(['perf', 'record', '-g', '-q', '-o', os.path.join(profile_dir, f'{name}.data'),
                                         '-p', str(app.pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Signals sent before this state (the session's start) are heard now, not counted in it.
        context = loop.get_context()
        while context.pending():
            context.iteration(False)
        icons_before = {p.pid: settled_reads(p) for p in (small, app)}
        cpu_before = {p.pid: cpu_seconds(p.pid) for p in (small, app)}
        began = time.monotonic()
        run_until(loop, lambda: time.monotonic() - began >= idle, idle + 5)
        elapsed = time.monotonic() - began
        cpu = {p.pid: 100 * (cpu_seconds(p.pid) - cpu_before[p.pid]) / elapsed for p in (small, app)}
        rss = {p.pid: resident_mb(p.pid) for p in (small, app)}
        # The host's reads a minute, and the kB they carried a minute.
        icons = {}
        for p in (small, app):
            heard, _, read = settled_reads(p)
            icons[p.pid] = ((heard - icons_before[p.pid][0]) * 60 / elapsed,
                            (read - icons_before[p.pid][2]) / 1024 * 60 / elapsed)
        if recorder:
            recorder.send_signal(signal.SIGINT)
            recorder.wait(60)
        return elapsed, cpu, rss, icons

    def visible_windows():
        return subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(app.pid), '--name', '.'],
                              capture_output=True, text=True).stdout.split()

    def close_main_window():
        # Alt+F4 closes it in openbox; the popover, a popup, is closed first by Escape.
        for window in visible_windows():
            subprocess.run(['xdotool', 'windowactivate', '--sync', window, 'key', 'alt+F4'], check=False)

    def open_popover():
        bus.get_object(item, '/StatusNotifierItem').Activate(
            dbus.Int32(40), dbus.Int32(10), dbus_interface='org.kde.StatusNotifierItem')

    def show_screen(title):
        windows = []

        def find_main_window():
            windows[:] = subprocess.run(
                ['xdotool', 'search', '--onlyvisible', '--pid', str(app.pid), '--name', ' Stillwick$'],
                capture_output=True, text=True).stdout.split()
            return windows

        if not run_until(loop, find_main_window, 10):
            sys.exit('app-benchmark: no main window to show a screen in')
        window = windows[0]
        geometry = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window],
                                  capture_output=True, text=True, check=True).stdout
        height = int(dict(line.split('=') for line in geometry.split())['HEIGHT'])
        # A click in the sidebar below its rows gives it the keys, and typing a screen's name
        # chooses that screen, as in any list.
        subprocess.run(['xdotool', 'mousemove', '--window', window, '40', str(height - 12), 'click', '1'], check=True)
        subprocess.run(['xdotool', 'type', '--delay', '30', title], check=True)
        showing = lambda: subprocess.run(['xdotool', 'getwindowname', window],
                                         capture_output=True, text=True).stdout.startswith(title)
        if not run_until(loop, showing, 10):
            sys.exit(f'app-benchmark: the main window did not show {title}')

    # The setup screens before any session, in the main window shown at launch; then back to its
    # timer screen for the session.
    before_session = []
    for name, label, screen in (('settings-idle', 'Settings, no session', 'Settings'),
                                ('modes-idle', 'Modes, no session', 'Modes')):
        show_screen(screen)
        time.sleep(1)
        shown = len(visible_windows())
        elapsed, cpu, rss, icons = idle_run(name)
        before_session.append((label, elapsed, cpu, rss, icons, shown, 1))
    show_screen('Timer')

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

    # As the start left it: the main window (shown at launch) and the popover open; then each
    # alone, as a user leaves them (Escape closes the popover); then both closed, the session
    # still running in the tray.
    states = []
    for name, label, arrange, expected in (
            ('both', 'main window and popover', lambda: None, 2),
            ('main', 'main window alone', lambda: subprocess.run(['xdotool', 'key', 'Escape'], check=True), 1),
            ('settings', 'Settings, session running', lambda: show_screen('Settings'), 1),
            ('modes', 'Modes, session running', lambda: show_screen('Modes'), 1),
            ('popover', 'popover alone', lambda: (close_main_window(), time.sleep(1), open_popover()), 1),
            ('closed', 'windows closed', lambda: subprocess.run(['xdotool', 'key', 'Escape'], check=True), 0)):
        arrange()
        time.sleep(1)
        shown = len(visible_windows())
        elapsed, cpu, rss, icons = idle_run(name)
        states.append((label, elapsed, cpu, rss, icons, shown, expected))
    states[:0] = before_session

    print(f'{"":44}{"Stillwick":>12}{"minimal tray":>14}{"difference":>12}')
    print(f'{"exec to tray item registered (ms)":44}{app_start * 1000:12.0f}{small_start * 1000:14.0f}'
          f'{(app_start - small_start) * 1000:12.0f}')
    for label, _, cpu, rss, icons, _, _ in states:
        print(f'{label + ": CPU (%)":44}{cpu[app.pid]:12.3f}{cpu[small.pid]:14.3f}'
              f'{cpu[app.pid] - cpu[small.pid]:12.3f}')
        print(f'{label + ": resident (MB)":44}{rss[app.pid]:12.1f}{rss[small.pid]:14.1f}'
              f'{rss[app.pid] - rss[small.pid]:12.1f}')
        print(f'{label + ": host reads a minute":44}{icons[app.pid][0]:12.1f}{icons[small.pid][0]:14.1f}'
              f'{icons[app.pid][0] - icons[small.pid][0]:12.1f}')
        print(f'{label + ": host read (kB/min)":44}{icons[app.pid][1]:12.1f}{icons[small.pid][1]:14.1f}'
              f'{icons[app.pid][1] - icons[small.pid][1]:12.1f}')
    runs = ', '.join(f'{label} {elapsed:.0f} s' + ('' if shown == expected else f' ({shown} window(s) shown)')
                     for label, elapsed, _, _, _, shown, expected in states)
    print(f'idle runs: {runs}; Stillwick session running: {"yes, " + str(tooltip[2]) if running else "NO"}; '
          f'Stillwick was started once before; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores')
    if profile_dir:
        print(f'profiles of Stillwick in each state: {profile_dir}/{{settings-idle,modes-idle,both,main,settings,modes,popover,closed}}.data')

    for process in (app, small):
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
    return 0 if running else 1


if __name__ == '__main__':
    sys.exit(main())
