#!/usr/bin/python3
"""The real program under Wine inside a real window manager, used as a person
on a Linux desktop uses it: real input, which is the path a mouse and keyboard
take, and what the screen shows.

    desktop_test.py PATH/TO/Kelvorin.exe [unittest options]

Needs DISPLAY with a window manager running on it, and Wine's environment
(WINEPREFIX, a wineserver). Without a window manager it exits with 77, which
CTest reports as skipped: every check here is about the window manager.

KELVORIN_WINE_DESKTOP=NAME,WIDTHxHEIGHT runs the program inside Wine's own
virtual desktop of that name and size (explorer /desktop=NAME,WIDTHxHEIGHT),
itself a window of the window manager's: there Wine's desktop places and
moves the program's window.

Input and pictures come from the session's backend in tests/desktop/, which
KELVORIN_DESKTOP_INPUT names (tests/desktop/__init__.py): XTEST and the root
window of an X server, or a Wayland compositor's own, with Wine on its
Xwayland. There X input would reach X clients but never the compositor, and
the root window holds no picture. The backend also says what the screen
around a window may show of the compositor's own look.
"""

import ctypes
import os
import signal
import subprocess
import sys
import time
import unittest

from Xlib import X, display as xdisplay, error as xerror
from Xlib.ext import ge, shape, xinput
from Xlib.protocol import event as xevent

import desktop as backends

WIDTH, HEIGHT = 300, 140
SKIPPED = 77
# Where the pointer waits while a window maps: over no window, and off the
# screen's edges and corners, which a compositor may act on.
AWAY = (20, 20)
PROGRAM = ""
# The name and size of Wine's virtual desktop that the program runs in, as
# explorer's /desktop= takes them, or None; and its title, but for the case,
# which Wine 10 changed.
WINE_DESKTOP_ARGUMENT = os.environ.get("KELVORIN_WINE_DESKTOP")
WINE_DESKTOP_NAME, _, WINE_DESKTOP = (WINE_DESKTOP_ARGUMENT or ",").partition(",")
WINE_DESKTOP = WINE_DESKTOP or None
WINE_DESKTOP_TITLE = f"{WINE_DESKTOP_NAME} - wine desktop"


def wait_until(condition, timeout=3.0):
    """Polls condition until it is true or timeout seconds pass; returns it."""
    end = time.monotonic() + timeout
    while True:
        result = condition()
        if result or time.monotonic() > end:
            return result
        time.sleep(0.02)


class Desktop:
    """The X display and its window manager, with the pointer, keyboard and
    pixels of the session's input."""

    def __init__(self):
        self.display = xdisplay.Display()
        self.root = self.display.screen().root
        self.atom = self.display.intern_atom
        self.input = backends.connect()
        self.buttons = RawButtons()

    def close(self):
        self.input.close()
        self.buttons.close()
        self.display.close()

    def property(self, window, name):
        """A property's value; None when it or the window is not there."""
        try:
            prop = window.get_full_property(self.atom(name), X.AnyPropertyType)
        except xerror.XError:
            return None
        return None if prop is None else prop.value

    def window_manager(self):
        """The running window manager's name, or None."""
        check = self.property(self.root, "_NET_SUPPORTING_WM_CHECK")
        if not check:
            return None
        name = self.property(self.display.create_resource_object("window", check[0]), "_NET_WM_NAME")
        return name.decode() if isinstance(name, bytes) else str(name)

    def sync(self):
        self.display.sync()

    def move(self, x, y):
        self.input.move(x, y)
        time.sleep(0.02)

    def button(self, press):
        self.input.button(press)

    def pointer_to(self, x, y):
        """Moves the pointer to x, y, where a press is to go, and returns once
        the X server has it there: an Xwayland hears of it from its compositor
        in its own time, and a press before would go where it was. The motion
        is made again meanwhile: mutter 48 drops the first one that a new
        remote desktop session sends."""
        if not wait_until(lambda: self.move(x, y) or self.pointer_at(x, y)):
            # An Xwayland hears of the pointer only over its own windows: one
            # left where it was, over no window of the program's, says the
            # compositor had none of them under the pointer.
            pointer = self.root.query_pointer()
            under = pointer.child.id if pointer.child else 0
            try:
                name = pointer.child.get_wm_name() if under else None
            except xerror.XError:
                name = None  # gone meanwhile
            raise AssertionError(f"the X server never had the pointer at {x}, {y}: it has it at"
                                 f" {pointer.root_x}, {pointer.root_y} over window {under:#x} ({name!r}),"
                                 f" buttons {pointer.mask:#x}")

    def pointer_at(self, x, y):
        pointer = self.root.query_pointer()
        return (pointer.root_x, pointer.root_y) == (x, y)

    def tap(self, x, y):
        """A press and release back to back, as xdotool click or a touchpad tap."""
        self.pointer_to(x, y)
        self.input.tap(x, y)

    def click(self, x, y):
        """A press held for a moment, as a finger on a mouse button."""
        self.pointer_to(x, y)
        self.button(True)
        time.sleep(0.05)
        self.button(False)

    def drag(self, x, y, dx, dy, arrived=None, handed_over=None):
        """A drag by dx, dy from x, y, pressed once the X server has the
        pointer there. With handed_over, the pointer sets off once
        handed_over() says the program has asked the window manager to move
        the window: a compositor may move it only on motions that come
        after, and a pointer standing still at the end makes none. With
        arrived, the button is held at the end until arrived() says the
        window has followed, as a person holds it: a window manager that
        takes the move over late (one that puts the pointer back where the
        press was) has it follow only from then on."""
        self.pointer_to(x, y)
        presses = self.buttons.presses()
        self.button(True)
        if not wait_until(lambda: self.buttons.presses() > presses):
            raise AssertionError("the X server never made the press")
        if handed_over is not None and not wait_until(handed_over):
            raise AssertionError("the program never handed the move to the window manager")
        time.sleep(0.05)
        for step in range(1, 11):
            self.move(x + dx * step // 10, y + dy * step // 10)
        if arrived is not None:
            wait_until(lambda: self.move(x + dx, y + dy) or arrived())
        time.sleep(0.05)
        self.button(False)
        # The pointer's next motion, which a hand always makes: Xwayland may
        # hear of a release after its compositor's move only with it, and
        # until then Wine holds the move open.
        self.move(x + dx, y + dy)

    def keys(self, *names):
        """Presses the keys in order and releases them in reverse."""
        self.input.keys(*names)

    def pixels(self, x, y, width, height):
        return self.input.pixels(x, y, width, height)

    def as_before(self, before, after, x, y):
        """Whether a pixel at x, y from the window's top-left corner, outside
        it, shows what was there before the window came, but for what the
        compositor draws around every window."""
        return self.input.as_before(before, after, x, y, (WIDTH, HEIGHT))

    def active(self, window):
        """Whether the window manager has made window the active one: the
        window that its own key bindings, Alt+F4 among them, act on."""
        value = self.property(self.root, "_NET_ACTIVE_WINDOW")
        return bool(value) and value[0] == window.id

    def pointer_free(self):
        """Whether no client holds or freezes the pointer: the window manager
        has passed on a press that it takes first (openbox does, to focus)."""
        status = self.root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime)
        if status != X.GrabSuccess:
            return False
        self.display.ungrab_pointer(X.CurrentTime)
        self.sync()
        return True

    def shows(self, window):
        """Whether the screen shows, where X has window, what the window
        has drawn, inside its shape: the rounded outline, which a
        compositor draws and X's own screen leaves to what is behind. By
        colour: a compositor may fill the fourth byte."""
        x, y = self.position(window)
        try:
            drawn = window.get_image(0, 0, WIDTH, HEIGHT, X.ZPixmap, 0xFFFFFFFF).data
            outline = window.shape_get_rectangles(shape.SK.Bounding).rectangles
        except xerror.XError:
            return False  # gone meanwhile
        seen = self.pixels(x, y, WIDTH, HEIGHT)
        for part in outline:
            for line in range(part.y, part.y + part.height):
                begin = (line * WIDTH + part.x) * 4
                end = begin + part.width * 4
                if any(drawn[i:i + 3] != seen[i:i + 3] for i in range(begin, end, 4)):
                    return False
        return True

    def position(self, window):
        """Where window's top-left corner is on the screen."""
        origin = window.translate_coords(self.root, 0, 0)
        return -origin.x, -origin.y

    def top_level(self, window):
        """The child of the root that holds window: the manager's frame, or
        window itself; in Wine's virtual desktop, the desktop's child."""
        while True:
            parent = window.query_tree().parent
            if parent == self.root or WINE_DESKTOP and str(parent.get_wm_name()).lower() == WINE_DESKTOP_TITLE:
                return window
            window = parent


class RawButtons:
    """How many button presses and releases the X server has made since this
    began to look, from XInput 2's raw events, which reach every client that
    asks for them, whoever has the pointer."""

    def __init__(self):
        self.display = xdisplay.Display()
        self.opcode = self.display.query_extension(xinput.extname).major_opcode
        # From version 2.1 on they come during a grab too, such as the one a
        # press makes until its release.
        xinput.XIQueryVersion(display=self.display.display, opcode=self.opcode, major_version=2, minor_version=2)
        self.display.screen().root.xinput_select_events(
            [(xinput.AllDevices, xinput.RawButtonPressMask | xinput.RawButtonReleaseMask)])
        self.display.sync()
        self.seen = {xinput.RawButtonPress: 0, xinput.RawButtonRelease: 0}

    def _read(self):
        while self.display.pending_events():
            e = self.display.next_event()
            if e.type == ge.GenericEventCode and e.extension == self.opcode and e.evtype in self.seen:
                self.seen[e.evtype] += 1

    def presses(self):
        self._read()
        return self.seen[xinput.RawButtonPress]

    def releases(self):
        self._read()
        return self.seen[xinput.RawButtonRelease]

    def close(self):
        self.display.close()


class Watch:
    """Follows every new top-level X window from its creation: what it is
    called and the frame extents that the window manager gives it over
    time, so that a frame shown for a moment and taken away is seen too;
    and counts the requests to the window manager to move a window by the
    pointer, which are sent to the root window."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.extents = {}  # window id: every _NET_FRAME_EXTENTS seen, in order
        self.windows = {}
        self.moves = 0
        desktop.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        desktop.sync()

    def _follow(self, window):
        if window.id in self.windows:
            return
        self.windows[window.id] = window
        # Windows come and go all the time: one already gone is no error. In
        # Wine's virtual desktop the program's window is one of the
        # desktop's children, which a window manager's frame holds.
        mask = X.PropertyChangeMask | (X.SubstructureNotifyMask if WINE_DESKTOP else 0)
        window.change_attributes(event_mask=mask, onerror=xerror.CatchError())
        self.desktop.sync()
        self.extents[window.id] = []
        self._read_extents(window)
        if WINE_DESKTOP:
            try:
                children = window.query_tree().children
            except xerror.XError:
                children = []
            for child in children:
                self._follow(child)

    def _read_extents(self, window):
        value = self.desktop.property(window, "_NET_FRAME_EXTENTS")
        if value is not None:
            self.extents[window.id].append(tuple(value))

    def poll(self):
        d = self.desktop.display
        while d.pending_events():
            e = d.next_event()
            if isinstance(e, xevent.CreateNotify) and (e.parent == self.desktop.root or e.parent.id in self.windows):
                self._follow(e.window)
            elif isinstance(e, xevent.PropertyNotify) and e.window.id in self.windows:
                if e.atom == self.desktop.atom("_NET_FRAME_EXTENTS"):
                    self._read_extents(e.window)
            elif isinstance(e, xevent.ClientMessage) and e.client_type == self.desktop.atom("_NET_WM_MOVERESIZE"):
                self.moves += 1

    def move_requests(self):
        self.poll()
        return self.moves

    def titled(self, title, any_case=False):
        """The followed window with this title that is on the screen, or None."""
        self.poll()
        for window in self.windows.values():
            try:
                name = window.get_wm_name()
                if any_case and isinstance(name, str):
                    name = name.lower()
                if name == title and window.get_attributes().map_state == X.IsViewable:
                    return window
            except xerror.XError:  # gone meanwhile
                continue
        return None


PR_SET_CHILD_SUBREAPER = 36


def adopt_orphans():
    """Makes this process the parent of every orphan below it: Wine starts
    each Windows process in a process that leaves at once, and explorer,
    which starts the program in Wine's virtual desktop, ends with 0
    whatever the program does. So the program's own exit code comes to
    this process."""
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def program_exit_code(timeout):
    """The exit code of the program, a child of this process once orphaned,
    when it ends within timeout seconds; else None."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)
                name = fields[0].split("(", 1)[1]
            except (OSError, IndexError):
                continue
            if name == "Kelvorin.exe" and int(fields[1].split()[1]) == os.getpid():
                pid, status = os.waitpid(int(entry), os.WNOHANG)
                if pid:
                    return os.waitstatus_to_exitcode(status)
        time.sleep(0.05)
    return None


class WindowManagerTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.watch = None
        self.process = None

    def tearDown(self):
        self.end()
        self.desktop.close()

    def end(self):
        """Ends the program if it still runs. Wine's loader may leave it in a
        process of its own, so the whole group goes."""
        if self.process is None:
            return
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        self.process = None
        if WINE_DESKTOP:
            program_exit_code(5)  # gone too, and its exit code not taken for the next one's

    def start(self):
        """Starts the program; returns its X window, shown and painted."""
        self.end()
        # The window never maps under a pointer that stands still, as the
        # last test may have left it: an Xwayland drops every motion over
        # its windows until its compositor says the pointer entered one,
        # and a window that maps under the pointer may never be entered.
        self.desktop.move(*AWAY)
        self.watch = Watch(self.desktop)
        command = ["wine", PROGRAM]
        if WINE_DESKTOP:
            command[1:1] = ["explorer", f"/desktop={WINE_DESKTOP_ARGUMENT}"]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, start_new_session=True)
        window = wait_until(lambda: self.watch.titled("Kelvorin"), 10)
        self.assertIsNotNone(window, "the window did not appear")
        # Mapped is not yet on the screen: until the compositor or window
        # manager shows the window where X has it, input there goes to
        # what it shows instead.
        self.assertTrue(wait_until(lambda: self.desktop.shows(window), 10),
                        f"the screen never showed the window as drawn at {self.desktop.position(window)}")
        self.watch.poll()
        return window

    def tap_read_at_once(self, x, y):
        """A tap whose press and release reach the program together, as a
        touchpad's do. The X server makes the two fake events one at a time,
        an Xwayland gets them from its compositor in its own time, and a
        window manager that takes presses first passes them on in its own
        time too: on a busy machine the press could come alone. So the
        program waits until both are on their way to it: the X server has
        made the press and the release, and no one holds the pointer. The
        press first: a grab to see whether the pointer is free, made before
        the press, would take the press from the program."""
        buttons = self.desktop.buttons
        presses, releases = buttons.presses(), buttons.releases()
        # Over the window before the program stops, as a hand is before it
        # taps: KWin 5 passes a pointer that enters a window of a stopped
        # program on to no one, so Xwayland would never have it there.
        self.desktop.pointer_to(x, y)
        os.killpg(self.process.pid, signal.SIGSTOP)
        try:
            self.desktop.tap(x, y)
            self.assertTrue(wait_until(lambda: buttons.presses() > presses, 10), "the X server never made the press")
            self.assertTrue(wait_until(lambda: buttons.releases() > releases, 10),
                            "the X server never made the release")
            self.assertTrue(wait_until(self.desktop.pointer_free, 10), "the pointer stays grabbed")
        finally:
            os.killpg(self.process.pid, signal.SIGCONT)

    def close_with_alt_f4(self, window):
        """Alt+F4 once the window has the focus, as a person presses it: Wine
        takes the focus only when the program next reads its messages, and
        until then the window manager's binding acts on no window."""
        self.assertTrue(wait_until(lambda: self.desktop.active(window), 10), "the window never became active")
        self.desktop.keys("Alt_L", "F4")

    def exit_code(self, timeout=5):
        if WINE_DESKTOP:
            return program_exit_code(timeout)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def centre_on_screen(self):
        """Where the window belongs: the middle of the screen, or of Wine's
        virtual desktop, which must be up and of its size."""
        if WINE_DESKTOP:
            desktop = self.watch.titled(WINE_DESKTOP_TITLE, any_case=True)
            self.assertIsNotNone(desktop, "Wine's virtual desktop is not on the screen")
            geometry = desktop.get_geometry()
            self.assertEqual(f"{geometry.width}x{geometry.height}", WINE_DESKTOP, "the virtual desktop's size")
            left, top = self.desktop.position(desktop)
            return left + (geometry.width - WIDTH) // 2, top + (geometry.height - HEIGHT) // 2
        screen = self.desktop.display.screen()
        return (screen.width_in_pixels - WIDTH) // 2, (screen.height_in_pixels - HEIGHT) // 2

    def test_appears_without_any_frame(self):
        margin = 40
        if WINE_DESKTOP:
            # The desktop comes with the program: behind the window is the
            # desktop's own colour.
            window = self.start()
            x, y = self.centre_on_screen()
            around = (x - margin, y - margin, WIDTH + 2 * margin, HEIGHT + 2 * margin)
            before = self.desktop.pixels(around[0], around[1], 1, 1) * (around[2] * around[3])
        else:
            x, y = self.centre_on_screen()
            around = (x - margin, y - margin, WIDTH + 2 * margin, HEIGHT + 2 * margin)
            before = self.desktop.pixels(*around)
            window = self.start()

        self.assertEqual(self.desktop.position(window), (x, y))
        frame = self.desktop.top_level(window).get_geometry()
        self.assertEqual((frame.width, frame.height), (WIDTH, HEIGHT), "the window manager added a frame")
        seen = self.watch.extents[window.id]
        self.assertTrue(all(e == (0, 0, 0, 0) for e in seen), f"frame extents over time: {seen}")

        # The window shows on the screen; outside its rectangle the screen is
        # as it was, and so it is in its corners, which the rounded outline
        # cuts away.
        row = (WIDTH + 2 * margin) * 4
        corners = {(0, 0), (WIDTH - 1, 0), (0, HEIGHT - 1), (WIDTH - 1, HEIGHT - 1)}

        def covered(px, py):
            return 0 <= px < WIDTH and 0 <= py < HEIGHT and (px, py) not in corners

        def changes(after):
            """The changed points, split into those the window covers and the rest."""
            inside, outside = [], []
            for i in range(0, len(after), 4):
                point = (i % row // 4 - margin, i // row - margin)
                if covered(*point):
                    if after[i:i + 4] != before[i:i + 4]:
                        inside.append(point)
                elif not self.desktop.as_before(before[i:i + 4], after[i:i + 4], *point):
                    outside.append(point)
            return inside, outside

        def shown():
            after = self.desktop.pixels(*around)
            return after if len(changes(after)[0]) > WIDTH * HEIGHT // 2 else None

        after = wait_until(shown)
        self.assertIsNotNone(after, "the window does not show on the screen")
        changed = changes(after)[1]
        self.assertEqual(changed[:5], [], f"{len(changed)} pixels around the window changed")

    def test_tap_on_the_surface_leaves_the_window_in_place(self):
        window = self.start()
        x, y = self.desktop.position(window)
        moves = self.watch.move_requests()
        self.tap_read_at_once(x + 150, y + 125)
        time.sleep(0.3)
        for to in ((x + 250, y + 200), (x + 50, y - 60)):
            self.desktop.move(*to)
            time.sleep(0.2)
            self.assertEqual(self.desktop.position(window), (x, y), "the window follows the pointer")
        # Nothing holds the input: Alt+F4 closes it, or in Wine's virtual
        # desktop, where Alt+F4 is the window manager's for the desktop, Exit.
        if WINE_DESKTOP:
            self.desktop.click(x + 240, y + 85)
        else:
            self.close_with_alt_f4(window)
        self.assertEqual(self.exit_code(), 0)
        # Nor did it ask the window manager for a move, which it could only
        # have sent after the release: KWin 6 and mutter drop a move asked
        # for with no button held, so there the window stays put either way.
        # It asked before it read the input that ended it.
        self.desktop.sync()
        self.assertEqual(self.watch.move_requests(), moves, "the program asked for a move after the release")

    def test_drag_on_the_surface_moves_the_window_by_the_pointers_path(self):
        window = self.start()
        x, y = self.desktop.position(window)
        for dx, dy in ((-200, 100), (130, -170)):
            with self.subTest(dx=dx, dy=dy):
                def arrived():
                    return self.desktop.position(window) == (x + dx, y + dy)

                moves = self.watch.move_requests()
                # Wine's virtual desktop moves the window itself, asking no one.
                handed_over = None if WINE_DESKTOP else lambda: self.watch.move_requests() > moves
                self.desktop.drag(x + 150, y + 125, dx, dy, arrived, handed_over)
                # And there it stays once let go.
                moved = wait_until(arrived)
                self.assertTrue(moved, f"at {self.desktop.position(window)}, not {(x + dx, y + dy)}")
                x, y = self.desktop.position(window)

    def test_drag_from_a_button_or_a_field_leaves_the_window_in_place(self):
        window = self.start()
        x, y = self.desktop.position(window)
        for what, (cx, cy) in (("Auto button", (150, 85)), ("width field", (80, 48))):
            with self.subTest(what):
                self.desktop.drag(x + cx, y + cy, 120, 60)
                time.sleep(0.3)
                self.assertEqual(self.desktop.position(window), (x, y))
        self.assertIsNone(self.process.poll(), "the program ended")

    def test_exit_and_alt_f4_end_the_program_with_zero(self):
        for what in ("Exit button", "Alt+F4"):
            with self.subTest(what):
                if WINE_DESKTOP and what == "Alt+F4":
                    self.skipTest("in Wine's virtual desktop Alt+F4 is the window manager's, for the whole desktop")
                window = self.start()
                x, y = self.desktop.position(window)
                if what == "Exit button":
                    self.desktop.click(x + 240, y + 85)
                else:
                    self.desktop.click(x + 80, y + 48)  # the width field: the window takes the focus
                    self.close_with_alt_f4(window)
                self.assertEqual(self.exit_code(), 0)


def main():
    global PROGRAM
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = sys.argv.pop(1)
    desktop = Desktop()
    manager = desktop.window_manager()
    desktop.close()
    if manager is not None and WINE_DESKTOP:
        manager = f"Wine's virtual desktop, {WINE_DESKTOP}, under {manager}"
    if manager is None:
        print("No window manager on this display: nothing to test here.")
        sys.exit(SKIPPED)
    print(f"Window manager: {manager}")
    if WINE_DESKTOP:
        adopt_orphans()
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
