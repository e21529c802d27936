"""Times Stillwick's quit on the current X server and session bus: from the request (Ctrl+Q in the
main window, or SIGTERM) to the end of the process, with nothing running and with a session
running, over a number of rounds. Run by bench/quit-benchmark, which sets up the display, the bus
with a tray's watcher, and a home holding a year of history.

Usage: quit_benchmark.py <stillwick> <rounds> <slow-disk-ms> <work-folder>
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

# The tray's watcher, as the app benchmark follows it.
from app_benchmark import Watcher, run_until

def main():
    stillwick, rounds, slow_ms, work = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    loop = GLib.MainLoop()
    env = dict(os.environ, QT_QPA_PLATFORM='xcb')

    history = os.path.join(os.environ['XDG_DATA_HOME'], 'Stillwick', 'history.json')
    pristine = os.path.join(work, 'history.json')
    shutil.copyfile(history, pristine)

    def run(with_session, how):
        """One start and quit; returns (milliseconds, ended normally, stderr, flushes or None)."""
        # Each start finds the year of history as it was, not the session the last round left.
        shutil.copyfile(pristine, history)
        errors = os.path.join(work, 'stderr.txt')
        with open(errors, 'w') as err:
            app = subprocess.Popen([stillwick], env=env, stdout=subprocess.DEVNULL, stderr=err)
        if not run_until(loop, lambda: app.pid in watcher.registered, 30):
            app.kill()
            sys.exit('quit-benchmark: Stillwick registered no tray item within 30 s')
        item = watcher.registered[app.pid][1]
        if with_session:
            # As a user starts one: the tray item clicked, Return in the popover (its Start button
            # has the focus), and Escape to close it.
            bus.get_object(item, '/StatusNotifierItem').Activate(
                dbus.Int32(40), dbus.Int32(10), dbus_interface='org.kde.StatusNotifierItem')
            time.sleep(1)
            subprocess.run(['xdotool', 'key', 'Return'], check=True)
            time.sleep(0.5)
            subprocess.run(['xdotool', 'key', 'Escape'], check=True)
        time.sleep(2)
        windows = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(app.pid), '--name', 'Stillwick$'],
                                 capture_output=True, text=True).stdout.split()
        if how == 'ctrl+q':
            if not windows:
                app.kill()
                sys.exit('quit-benchmark: the main window is not on screen')
            subprocess.run(['xdotool', 'windowactivate', '--sync', windows[0]], check=True)
            time.sleep(0.3)
        tracer = trace = None
        if slow_ms:
            trace = os.path.join(work, 'trace.txt')
            tracer = subprocess.Popen(['strace', '-f', '-qq', '-e', 'trace=fsync,fdatasync',
                                       '-e', f'inject=fsync,fdatasync:delay_exit={slow_ms * 1000}',
                                       '-o', trace, '-p', str(app.pid)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
        began = time.monotonic()
        if how == 'ctrl+q':
            subprocess.run(['xdotool', 'key', 'ctrl+q'], check=True)
        else:
            app.send_signal(signal.SIGTERM)
        try:
            app.wait(30)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        took = (time.monotonic() - began) * 1000
        flushes = None
        if tracer:
            tracer.wait(10)
            with open(trace) as lines:
                flushes = sum(1 for line in lines if 'sync(' in line)
        with open(errors) as err:
            said = err.read()
        running = 'started ' in said
        if with_session and not running:
            sys.exit('quit-benchmark: the session did not start\n' + said)
        return took, app.returncode == 0, said, flushes

    run(False, 'ctrl+q')  # as on a computer it has run on: the settings and the window's frame exist
    cases = [('nothing running, Ctrl+Q', False, 'ctrl+q'),
             ('a session running, Ctrl+Q', True, 'ctrl+q'),
             ('a session running, SIGTERM', True, 'sigterm')]
    print(f'{"":32}{"median ms":>10}{"min":>7}{"max":>7}{"ended normally":>16}{"timer warnings":>16}'
          + (f'{"flushes":>9}' if slow_ms else ''))
    for label, with_session, how in cases:
        results = [run(with_session, how) for _ in range(rounds)]
        times = [r[0] for r in results]
        normal = sum(1 for r in results if r[1])
        warnings = sum(1 for r in results if 'QBasicTimer' in r[2])
        line = (f'{label:32}{statistics.median(times):10.0f}{min(times):7.0f}{max(times):7.0f}'
                f'{f"{normal}/{rounds}":>16}{warnings:>16}')
        if slow_ms:
            line += f'{statistics.median(r[3] for r in results):9.0f}'
        print(line)
    print(f'{rounds} rounds each, a year of history (3,650 sessions)'
          + (f'; every flush to the disk made {slow_ms} ms slower' if slow_ms else '')
          + f'; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores')
    return 0


if __name__ == '__main__':
    sys.exit(main())
