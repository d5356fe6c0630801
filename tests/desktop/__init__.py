"""The desktop tests' backends: where a session's input and screen pictures
come from, one module each, named by KELVORIN_DESKTOP_INPUT: xtest (an X
server's own), kwin and mutter (a Wayland compositor's own). Each gives
connect(), whose object moves the pointer, presses the button and keys,
reads the screen's pixels, and says which changes around the program's
window are the compositor's own look (as_before).
"""

import importlib
import os


def connect():
    """The backend that KELVORIN_DESKTOP_INPUT names, xtest by default."""
    name = os.environ.get("KELVORIN_DESKTOP_INPUT", "xtest")
    return importlib.import_module(f"desktop.{name}").connect()


class Backend:
    def as_before(self, before, after, x, y, size):
        """Whether a pixel outside the window, at x, y from its top-left
        corner, shows what was there before the window of size (width,
        height) came: exactly, but where the compositor draws around every
        window."""
        return before == after
