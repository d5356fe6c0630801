"""The desktop tests: the real program under Wine inside a real window
manager or compositor, used as a person on a Linux desktop uses it.

    python3 tests/desktop PATH/TO/Kelvorin.exe PATH/TO/probe_watch.exe [unittest options]

Run inside a session (tests/session/run KIND -- ...), which gives DISPLAY,
Wine's environment and KELVORIN_DESKTOP_INPUT, the driver of its input.
Without a window manager it exits with 77, which CTest reports as skipped:
every check here is about the window manager.
"""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path[:0] = [os.path.join(HERE), os.path.join(TESTS, "support"), os.path.join(TESTS, "window")]

import window_manager_test  # noqa: E402  (after the path)
from drivers.x11 import Desktop  # noqa: E402

SKIPPED = 77


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    window_manager_test.PROGRAM = sys.argv.pop(1)
    window_manager_test.PROBE_WATCH = sys.argv.pop(1)
    desktop = Desktop()
    manager = desktop.window_manager()
    desktop.close()
    if manager is None:
        print("No window manager on this display: nothing to test here.")
        sys.exit(SKIPPED)
    if window_manager_test.WINE_DESKTOP:
        manager = f"Wine's virtual desktop, {window_manager_test.WINE_DESKTOP}, under {manager}"
    print(f"Window manager: {manager}")
    unittest.main(module=window_manager_test, verbosity=2)


main()
