"""Starts Stillwick with the usual desktop limit of 1,024 open files, opens many connections to
its single-instance socket that send nothing, and prints how long later launches take to hand
their arguments over, with the app's open files before and after. Run by bench/idle-connections,
which sets up the display, the bus and a home of its own.

Usage: idle_connections.py <stillwick> <connections>
"""
import os
import resource
import socket
import subprocess
import sys
import time

APP_FILES = 1024


def open_files(pid):
    return len(os.listdir(f'/proc/{pid}/fd'))


def connect_idle(path, count, timeout):
    """Up to `count` connections that send nothing, opened within `timeout` seconds."""
    held = []
    deadline = time.monotonic() + timeout
    while len(held) < count and time.monotonic() < deadline:
        peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        peer.setblocking(False)
        while time.monotonic() < deadline:
            try:
                peer.connect(path)
                held.append(peer)
                break
            except BlockingIOError:  # the backlog is full: the app has not taken any for now
                time.sleep(0.005)
            except OSError as error:  # the socket is gone: the app ended
                print(f'connection {len(held) + 1} failed: {error.strerror}')
                peer.close()
                return held
        else:
            peer.close()
    return held


def launch(binary, arguments):
    started = time.monotonic()
    try:
        done = subprocess.run([binary, *arguments], capture_output=True, text=True, timeout=30)
        outcome = f'exit {done.returncode}' + (f' ({done.stderr.strip()})' if done.returncode else '')
    except subprocess.TimeoutExpired:
        outcome = 'still running after 30 s'
    return time.monotonic() - started, outcome


def main():
    binary, count = sys.argv[1], int(sys.argv[2])
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 1000), hard))

    def desktop_limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, APP_FILES), hard))

    path = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'app.stillwick.Stillwick.socket')
    app = subprocess.Popen([binary], preexec_fn=desktop_limit, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(3)  # the app's start-up is not measured
        seconds, outcome = launch(binary, [])
        print(f'launch with no idle connections: {seconds:.2f} s, {outcome}')
        print(f'app open files: {open_files(app.pid)} (limit {APP_FILES})')
        held = connect_idle(path, count, 20)
        time.sleep(1)
        print(f'idle connections opened: {len(held)} of {count}')
        if app.poll() is None:
            print(f'app open files: {open_files(app.pid)}')
        else:
            print(f'app ended ({app.returncode})')
        for arguments in (['stillwick://open'], []):
            seconds, outcome = launch(binary, arguments)
            print(f'launch {" ".join(arguments) or "(no arguments)"} with {len(held)} idle connections: '
                  f'{seconds:.2f} s, {outcome}')
        print('app still running' if app.poll() is None else f'app ended ({app.returncode})')
    finally:
        app.terminate()
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            print('app did not end on SIGTERM')
            app.kill()


if __name__ == '__main__':
    main()
