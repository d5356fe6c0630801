#!/usr/bin/env python3
"""A session killed as CTest's time-out kills a test ends whole.

CTest sends SIGKILL to the test's own process alone, which can clean up
nothing. A session (tests/session bare, which no other entry runs) is
killed so while its window tests run; then none of the processes it had
started may live on, its own children or Wine's, which leave their parents,
and no prefix of it may be left in the build tree.

    session_killed.py PROGRAM WINDOW_TESTS
"""
import glob
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(os.path.dirname(HERE), 'build')
KIND = 'bare'


def processes():
    """Every live process here: pid to (parent, state)."""
    table = {}
    for path in glob.glob('/proc/[0-9]*/stat'):
        try:
            with open(path) as stat:
                text = stat.read()
        except OSError:
            continue
        fields = text[text.rindex(')') + 2:].split()
        table[int(path.split('/')[2])] = (int(fields[1]), fields[0])
    return table


def descendants(root):
    table = processes()
    found, queue = set(), [root]
    while queue:
        parent = queue.pop()
        for pid, (ppid, _) in table.items():
            if ppid == parent and pid not in found:
                found.add(pid)
                queue.append(pid)
    return found


def command(pid):
    try:
        with open(f'/proc/{pid}/cmdline', 'rb') as cmdline:
            return cmdline.read().replace(b'\0', b' ').decode(errors='replace')
    except OSError:
        return ''


def of_session(pid):
    """Whether pid runs in the session's prefix, wherever it lies."""
    try:
        with open(f'/proc/{pid}/environ', 'rb') as environ:
            variables = environ.read().split(b'\0')
    except OSError:
        return False
    return any(v.startswith(b'WINEPREFIX=') and v.endswith(b'wineprefix-' + KIND.encode()) for v in variables)


def alive(pids):
    """Those of pids still running: a zombie has ended."""
    table = processes()
    return [pid for pid in pids if pid in table and table[pid][1] != 'Z']


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def main(program, window_tests):
    prefixes = set(glob.glob(os.path.join(BUILD, 'wineprefix*')))
    session = subprocess.Popen(
        [os.path.join(HERE, 'session'), KIND, program, window_tests],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    started = set()

    def window_tests_running():
        started.update(descendants(session.pid))
        return any('--gtest_filter' in command(pid) for pid in started)

    if not wait_for(window_tests_running, 60):
        session.kill()
        print('FAILED: the window tests did not start within 60 s')
        return 1
    started.update(descendants(session.pid))
    started.update(pid for pid in processes() if of_session(pid))
    session.send_signal(signal.SIGKILL)
    session.wait()
    print(f'Killed the session with {len(started)} processes of it running')

    failed = False
    wait_for(lambda: not alive(started), 10)
    left = alive(started)
    if left:
        failed = True
        print(f'FAILED: {len(left)} of its processes live on:')
        for pid in left:
            print(f'  {pid} {command(pid)[:100]}')
            os.kill(pid, signal.SIGKILL)
    new = set(glob.glob(os.path.join(BUILD, 'wineprefix*'))) - prefixes
    if new:
        failed = True
        print(f'FAILED: its prefix is left: {" ".join(sorted(new))}')
        for prefix in new:
            subprocess.run(['rm', '-rf', prefix], check=False)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
