#!/usr/bin/python3
"""End-to-end test of the Nelvaris window.

Runs the real program against the simulated focuser in the X server named by
$DISPLAY, on the session D-Bus this process was started in, and works it from
outside as a user or a screen reader would: controls are found by their
accessible names over AT-SPI and pressed through their actions; mouse holds
and typing go through xdotool; the window is closed with the window manager's
close request (WM_DELETE_WINDOW). Afterwards the settings file and the
simulator's call log are checked, and screenshots of the three tabs (Run,
Setup, Plot) in the day and the night scheme are written as PNG files, all at
the window's first size (the Plot tab grows the window to show its plot).

Usage: e2e.py --exe PATH --work DIR --out DIR [--dpi 96|192] [--full]
--full runs the whole scenario; without it only the screenshots are made.
"""

import argparse
import configparser
import os
import struct
import subprocess
import sys
import time
import traceback
import zlib

import pyatspi
from Xlib import X, Xatom, display as xdisplay, protocol

WAIT_SECONDS = 10.0
# The most green or blue a night pixel may carry (of 255).
FAINT_TINT = 96


class Failure(Exception):
    pass


def wait_for(what, probe, timeout=WAIT_SECONDS, interval=0.05):
    """Polls probe() until it returns something true; fails naming `what`."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = probe()
        except Exception as error:  # an accessible object may vanish meanwhile
            last = error
        else:
            if last:
                return last
        time.sleep(interval)
    raise Failure(f"timed out after {timeout:.0f} s waiting for {what} (last seen: {last!r})")


def step(text):
    print(f"e2e: {text}", flush=True)


# --------------------------------------------------------------------------
# The program under test

class Program:
    def __init__(self, exe, work, dpi):
        self.work = work
        self.config = os.path.join(work, "config")
        self.ini = os.path.join(self.config, "Nelvar", "Nelvar.ini")
        self.sim_log = os.path.join(work, "sim.log")
        self.stdout = open(os.path.join(work, "program.log"), "w")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("ZELCOR_SIM_", "QT_"))}
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "XDG_CONFIG_HOME": self.config,
            "XDG_STATE_HOME": os.path.join(work, "state"),
            "XDG_RUNTIME_DIR": runtime,
            "ZELCOR_SIM_STATE": os.path.join(work, "sim.state"),
            "ZELCOR_SIM_LOG": self.sim_log,
            "ZELCOR_SIM_NOISE": "0",
            "ZELCOR_SIM_DROPOUT": "0",
        })
        self.process = subprocess.Popen([exe, "--simulate"], env=env, stdout=self.stdout,
                                        stderr=subprocess.STDOUT)
        self.app = wait_for("the program on the accessibility bus", self._find_application)
        self.window = wait_for("the main window", self._find_window)

    def _find_application(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended at start-up with code {self.process.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == self.process.pid and app.childCount:
                return app
        return None

    def _find_window(self):
        for child in self.app:
            if child is not None and child.name.startswith("Nelvaris V"):
                return child
        return None

    # -- controls by accessible role and name --------------------------------
    def find(self, role, name, timeout=WAIT_SECONDS):
        def search():
            return pyatspi.findDescendant(
                self.window, lambda a: a is not None and a.getRoleName() == role and a.name == name)
        return wait_for(f"{role} '{name}'", search, timeout)

    def has(self, role, name):
        return pyatspi.findDescendant(
            self.window, lambda a: a is not None and a.getRoleName() == role and a.name == name) is not None

    def act(self, role, name, action):
        control = self.find(role, name)
        actions = control.queryAction()
        for i in range(actions.nActions):
            if actions.getName(i) == action:
                actions.doAction(i)
                return control
        raise Failure(f"{role} '{name}' has no action {action}")

    def press(self, name):
        return self.act("push button", name, "Press")

    def toggle(self, name):
        return self.act("check box", name, "Toggle")

    def tab(self, name):
        self.act("page tab", name, "Press")
        wait_for(f"tab '{name}' in front", lambda: self._selected_tab() == name)

    def _selected_tab(self):
        # The tabs do not report a selected state; the page in front is the
        # one that is showing.
        tabs = pyatspi.findDescendant(self.window, lambda a: a is not None and a.getRoleName() == "page tab list")
        pages = pyatspi.findDescendant(self.window, lambda a: a is not None and a.getRoleName() == "layered pane")
        names = [tab.name for tab in tabs if tab is not None and tab.getRoleName() == "page tab"]
        for name, page in zip(names, pages):
            if page is not None and page.getState().contains(pyatspi.STATE_SHOWING):
                return name
        return None

    def text(self, name):
        box = self.find("text", name)
        content = box.queryText()
        return content.getText(0, content.characterCount)

    def wait_text(self, name, expected):
        return wait_for(f"text box '{name}' to read '{expected}'", lambda: self.text(name) == expected)

    def checked(self, name):
        return self.find("check box", name).getState().contains(pyatspi.STATE_CHECKED)

    def set_slider(self, name, value):
        self.find("slider", name).queryValue().currentValue = value
        wait_for(f"slider '{name}' at {value}",
                 lambda: self.find("slider", name).queryValue().currentValue == value)

    def centre(self, role, name):
        box = self.find(role, name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def extents_in_window(self, role, name):
        """The control's place in the window, in the window's own units."""
        box = self.find(role, name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        frame = self.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x - frame.x, box.y - frame.y, box.width, box.height

    def window_width(self):
        return self.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width

    # -- the simulator's call log ------------------------------------------
    def calls(self):
        """[(ms, name, argument or None)] from the simulator's call log."""
        if not os.path.exists(self.sim_log):
            return []
        entries = []
        with open(self.sim_log) as log:
            for line in log:
                parts = line.split()
                if len(parts) >= 2:
                    entries.append((float(parts[0]), parts[1], parts[2] if len(parts) > 2 else None))
        return entries

    def message(self, timeout):
        """The text of a message box the program shows (a top-level window
        of its own, titled "Nelvar"), once one is up."""
        def search():
            for child in self.app:
                if child is None or child.name != "Nelvar":
                    continue
                label = pyatspi.findDescendant(
                    child, lambda a: a is not None and a.getRoleName() == "label" and a.name)
                if label is not None:
                    return label.name
            return None
        return wait_for("a message box", search, timeout)

    def call_names(self):
        return [name for _, name, _ in self.calls()]

    def settings(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        if not parser.read(self.ini):
            raise Failure(f"no settings file at {self.ini}")
        return {k: v.strip('"') for k, v in parser["User"].items()}

    def wait_exit(self, timeout=WAIT_SECONDS):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout:.0f} s of the close request")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stdout.close()


# --------------------------------------------------------------------------
# The X side: the window, screenshots, close request

class Screen:
    def __init__(self):
        self.display = xdisplay.Display()

    def set_dpi(self, dpi):
        """Announces the screen's resolution as desktops do, through the Xft.dpi
        resource (what xrdb would write); Qt scales its windows by it."""
        root = self.display.screen().root
        resources = self.display.intern_atom("RESOURCE_MANAGER")
        root.change_property(resources, Xatom.STRING, 8,
                             f"Xft.dpi:\t{dpi}\n".encode())
        self.display.sync()

    def window_of(self, pid, title_start="Nelvaris V"):
        pid_atom = self.display.intern_atom("_NET_WM_PID")

        def search():
            for window in self.display.screen().root.query_tree().children:
                attributes = window.get_attributes()
                name = window.get_wm_name() or ""
                owner = window.get_full_property(pid_atom, X.AnyPropertyType)
                if (attributes.map_state == X.IsViewable and isinstance(name, str)
                        and name.startswith(title_start) and owner and owner.value[0] == pid):
                    return window
            return None
        return wait_for("the main window on the X server", search)

    def tooltip_of(self, pid):
        """The program's tooltip window while one is shown, else None."""
        pid_atom = self.display.intern_atom("_NET_WM_PID")
        type_atom = self.display.intern_atom("_NET_WM_WINDOW_TYPE")
        tooltip = self.display.intern_atom("_NET_WM_WINDOW_TYPE_TOOLTIP")
        for window in self.display.screen().root.query_tree().children:
            if window.get_attributes().map_state != X.IsViewable:
                continue
            owner = window.get_full_property(pid_atom, X.AnyPropertyType)
            kinds = window.get_full_property(type_atom, X.AnyPropertyType)
            if owner and owner.value[0] == pid and kinds and tooltip in kinds.value:
                return window
        return None

    def grab(self, window):
        """The window's pixels as (width, height, rows of RGB bytes)."""
        geometry = window.get_geometry()
        width, height = geometry.width, geometry.height
        image = window.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        if isinstance(data, str):
            data = data.encode("latin-1")
        stride = len(data) // height
        lsb_first = self.display.display.info.image_byte_order == X.LSBFirst
        rows = []
        for y in range(height):
            row = data[y * stride:y * stride + width * 4]
            # 32-bit pixels 0x00RRGGBB in the server's byte order.
            if lsb_first:
                b, g, r = row[0::4], row[1::4], row[2::4]
            else:
                r, g, b = row[1::4], row[2::4], row[3::4]
            rgb = bytearray(width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = r, g, b
            rows.append(bytes(rgb))
        return width, height, rows

    def settled(self, window):
        """A screenshot taken once the window stopped repainting."""
        previous = self.grab(window)
        for _ in range(40):
            time.sleep(0.1)
            current = self.grab(window)
            if current == previous:
                return current
            previous = current
        return previous

    def request_close(self, window):
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        self.display.flush()

    def icon_pixels(self, window):
        """Every pixel of every size of the window's icon, as (r, g, b, a)."""
        icon = window.get_full_property(self.display.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
        values = list(icon.value) if icon else []
        pixels = []
        while len(values) >= 2:
            width, height = values[0], values[1]
            for argb in values[2:2 + width * height]:
                pixels.append(((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255))
            values = values[2 + width * height:]
        return pixels

    def focus(self, window):
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.display.sync()


def pixel(shot, x, y):
    _, _, rows = shot
    return tuple(rows[y][x * 3:x * 3 + 3])


def write_png(path, shot):
    width, height, rows = shot
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n")
        png.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        png.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        png.write(chunk(b"IEND", b""))


def is_night_light(rgb):
    """Red light only: green and blue never above red, and a faint tint at most
    (the style lays thin translucent-white contrast lines over surfaces)."""
    r, g, b = rgb
    limit = min(r, FAINT_TINT)
    return g <= limit and b <= limit


def light_leak(shot, exclude):
    """The first pixel that is not night light, outside the rectangle
    `exclude` (x, y, w, h), as text; None when there is none."""
    width, height, rows = shot
    ex, ey, ew, eh = exclude
    for y in range(height):
        row = rows[y]
        for x in range(width):
            if ex <= x < ex + ew and ey <= y < ey + eh:
                continue
            rgb = tuple(row[x * 3:x * 3 + 3])
            if not is_night_light(rgb):
                return f"pixel ({x}, {y}) is #{rgb[0]:02x}{rgb[1]:02x}{rgb[2]:02x}"
    return None


# --------------------------------------------------------------------------
# The scenario

def expect(condition, message):
    if not condition:
        raise Failure(message)


class Scenario:
    def __init__(self, args):
        self.args = args
        self.screen = Screen()
        self.screen.set_dpi(args.dpi)
        self.program = Program(args.exe, args.work, args.dpi)
        self.xwindow = self.screen.window_of(self.program.process.pid)
        self.ratio = 1.0  # screen pixels per device-independent pixel

    def shoot(self, name):
        shot = self.screen.settled(self.xwindow)
        path = os.path.join(self.args.out, f"{name}-{self.args.dpi}dpi.png")
        write_png(path, shot)
        step(f"screenshot {path} ({shot[0]} x {shot[1]})")
        return shot

    def shoot_plot(self, scheme):
        """The Plot tab at the window's first size: the window grows by itself
        to show the plot (and takes its own height back on another tab)."""
        wait_for("the window to grow for the plot",
                 lambda: self.xwindow.get_geometry().height > self.first_height)
        return self.shoot(f"plot-{scheme}")

    def back_to_first_size(self):
        wait_for("the window's own height back",
                 lambda: self.xwindow.get_geometry().height == self.first_height)

    def in_pixels(self, box):
        """An accessible rectangle in screen pixels (Qt reports places in
        device-independent units, which the dpi setting scales)."""
        return tuple(round(v * self.ratio) for v in box)

    def window_background(self, shot):
        # Beside the tab bar, near the top right corner: bare background.
        return pixel(shot, shot[0] - 8, 4)

    def start(self):
        self.program.find("label", "Status: Zelcor adapter found")
        shot = self.screen.grab(self.xwindow)
        ratio = shot[0] / self.program.window_width()
        expect(abs(ratio - self.args.dpi / 96) < 0.05,
               f"the window is scaled {ratio:.2f} times, not as at {self.args.dpi} dpi")
        self.ratio = ratio
        self.first_height = self.xwindow.get_geometry().height
        step(f"window open at {self.args.dpi} dpi ({shot[0]} x {shot[1]} pixels)")

    def point(self, role, name):
        """Where to point the mouse at a control, in screen pixels."""
        x, y = self.program.centre(role, name)
        return str(round(x * self.ratio)), str(round(y * self.ratio))

    def read_once(self):
        self.program.press("Read Focus Position")
        return wait_for("a reading in the position box", lambda: self.program.text("Focus Position"))

    def continuous(self):
        before = self.program.call_names().count("Zelcor_MicPosition")
        self.program.press("Read Continuously")
        self.program.find("push button", "Stop Readout")
        wait_for("two readings from continuous reading",
                 lambda: self.program.call_names().count("Zelcor_MicPosition") >= before + 2,
                 timeout=5)
        self.program.press("Stop Readout")
        self.program.find("push button", "Read Continuously")
        step("continuous reading started and stopped")

    def pulse(self, ms):
        self.program.tab("Setup")
        self.program.set_slider("Pulse Time (msec)", ms)
        self.program.tab("Run")
        start = len(self.program.calls())
        self.program.press("Fwd Pulse")
        calls = wait_for("the pulse's motor off", lambda: self._run_between(start, "Zelcor_FocuserReverse"))
        length = calls[1] - calls[0]
        expect(ms * 0.8 <= length <= ms + 1000, f"a {ms} ms pulse ran the motor {length:.0f} ms")
        step(f"pulse of {ms} ms ran the motor for {length:.0f} ms")

    def hold(self, ms):
        x, y = self.point("push button", "Rev Click/Hold")
        start = len(self.program.calls())
        subprocess.run(["xdotool", "mousemove", "--sync", x, y, "mousedown", "1"], check=True)
        time.sleep(ms / 1000)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        calls = wait_for("the hold's motor off", lambda: self._run_between(start, "Zelcor_FocuserForward"))
        length = calls[1] - calls[0]
        expect(length >= ms * 0.5, f"holding the button {ms} ms ran the motor only {length:.0f} ms")
        step(f"holding for {ms} ms ran the motor for {length:.0f} ms")

    def _run_between(self, start, on_name):
        """(on time, off time) of the first run switched on by on_name after
        log entry `start` and switched off again, else None."""
        on = None
        for ms, name, _ in self.program.calls()[start:]:
            if name == on_name and on is None:
                on = ms
            elif name == "Zelcor_FocuserOff" and on is not None:
                return on, ms
        return None

    def settled_text(self, name):
        """The box's text once it has stayed the same for half a second."""
        first = self.program.text(name)
        time.sleep(0.5)
        return first if first and self.program.text(name) == first else None

    def set_setpoint(self, position):
        # The setpoint list is known by its name, not by its current entry.
        self.program.find("combo box", "Setpoint number")
        self.program.press("Set")
        self.program.wait_text("Setpoint", position)
        step(f"setpoint 1 set to {position}")

    def type_poll_time(self, text):
        self.program.tab("Setup")
        self.screen.focus(self.xwindow)
        x, y = self.point("text", "Poll Time (mS)")
        subprocess.run(["xdotool", "mousemove", "--sync", x, y, "click", "1"], check=True)
        wait_for("the poll-time box to take the keyboard",
                 lambda: self.program.find("text", "Poll Time (mS)").getState().contains(pyatspi.STATE_FOCUSED))
        subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        self.program.wait_text("Poll Time (mS)", text)
        step(f"poll time {text} typed and entered")

    def night(self, on):
        if self.program.checked("Night Vision") != on:
            self.program.toggle("Night Vision")
        wait_for(f"Night Vision {'checked' if on else 'cleared'}", lambda: self.program.checked("Night Vision") == on)

    def check_scheme(self, shot, night, what, at_setpoint):
        background = self.window_background(shot)
        if night:
            expect(is_night_light(background) and background[0] > 0,
                   f"{what}: window background {background} is not night red")
            # The setpoint box at the setpoint is red too: nothing excluded.
            leak = light_leak(shot, (0, 0, 0, 0))
            expect(leak is None, f"{what}: white or blue light in the night scheme: {leak}")
        else:
            expect(not is_night_light(background), f"{what}: window background {background} is still night red")

    def check_icon(self, night):
        def matches():
            pixels = [p for p in self.screen.icon_pixels(self.xwindow) if p[3] > 0]
            all_red = all(is_night_light(p[:3]) for p in pixels)
            return pixels and all_red == night
        wait_for(f"the {'night' if night else 'day'} window icon", matches)

    def check_proximity_colour(self, shot, night):
        """Pure green by day; at night a red with no green or blue in it."""
        x, y, w, h = self.in_pixels(self.program.extents_in_window("text", "Setpoint"))
        inside = pixel(shot, x + w - w // 10, y + h // 2)
        if night:
            expect(inside[0] > 0 and inside[1:] == (0, 0),
                   f"the setpoint box at the setpoint is {inside} at night, not a red")
        else:
            expect(inside == (0, 255, 0), f"the setpoint box at the setpoint is {inside}, not pure green")

    def screenshots(self, at_setpoint):
        """Day, then night, each tab; leaves night vision on and returns the
        day background colour."""
        day_background = None
        for night in (False, True):
            self.night(night)
            if night:
                self.check_icon(night=True)
            scheme = "night" if night else "day"
            for tab in ("Run", "Setup", "Plot"):
                self.program.tab(tab)
                if tab != "Plot":
                    self.back_to_first_size()
                shot = self.shoot_plot(scheme) if tab == "Plot" else self.shoot(f"{tab.lower()}-{scheme}")
                self.check_scheme(shot, night, f"{tab} tab, {scheme}", at_setpoint)
                if tab == "Run" and at_setpoint:
                    self.check_proximity_colour(shot, night)
                if not night:
                    day_background = self.window_background(shot)
                if night and tab == "Setup":
                    self.check_tooltip()
        return day_background

    def check_tooltip(self):
        """Hovers over the Night Vision box until its tooltip shows; the
        tooltip is night red too. Moves away again so it does not cover the
        window in later screenshots."""
        x, y = self.point("check box", "Night Vision")
        pid = self.program.process.pid
        # Qt shows tooltips for the active window only.
        self.screen.focus(self.xwindow)
        subprocess.run(["xdotool", "mousemove", "--sync", x, y], check=True)
        tip = wait_for("the Night Vision tooltip", lambda: self.screen.tooltip_of(pid))
        shot = self.screen.settled(tip)
        path = os.path.join(self.args.out, f"tooltip-night-{self.args.dpi}dpi.png")
        write_png(path, shot)
        leak = light_leak(shot, (0, 0, 0, 0))
        expect(leak is None, f"tooltip: white or blue light in the night scheme: {leak}")
        subprocess.run(["xdotool", "mousemove", "--sync", "0", "0"], check=True)
        wait_for("the tooltip to go", lambda: self.screen.tooltip_of(pid) is None)
        step(f"night tooltip checked, {path}")

    def check_day_restored(self, day_background):
        self.night(False)
        background = wait_for("the day colours back",
                              lambda: (lambda c: c if c == day_background else None)(
                                  self.window_background(self.screen.settled(self.xwindow))))
        step(f"night vision cleared: background {background} as at start, day icon")
        self.check_icon(night=False)

    def close(self):
        step("closing through the window manager's close request")
        self.screen.request_close(self.xwindow)
        code = self.program.wait_exit()
        expect(code == 0, f"the program ended with code {code}")

    def check_log_frame(self):
        names = self.program.call_names()
        expect(names[:2] == ["Zelcor_Open", "Zelcor_Reset"], f"the adapter log starts {names[:2]}")
        expect(names[-3:] == ["Zelcor_FocuserOff", "Zelcor_LEDRed", "Zelcor_Close"],
               f"the adapter log ends {names[-3:]}")

    def run_full(self):
        self.start()
        first = self.read_once()
        expect(first == "5.0000", f"first reading {first!r}, the simulator starts at 5.0000")
        self.program.find("label", "Status: Received from Readout: 5.0000")
        self.goto_without_position()
        self.continuous()
        self.pulse(300)
        self.hold(400)
        moved = self.read_once_changed(first)
        self.set_setpoint(moved)
        self.hold(400)
        self.goto_setpoint(moved)
        self.type_poll_time("500")
        day_background = self.screenshots(at_setpoint=True)
        self.check_day_restored(day_background)
        self.night(True)
        self.close()
        self.check_log_frame()
        stored = self.program.settings()
        expected = {"PollTime": "500", "NightVision": "1", "Setpoint1": moved, "PulseTime": "300",
                    "MotorSpeed": "255", "PWMFreq": "16x", "DisplayOffset": "0", "Calibrated": "True",
                    "ShowCalibrateGoTo": "1"}
        wrong = {k: (stored.get(k), v) for k, v in expected.items() if stored.get(k) != v}
        expect(not wrong, f"stored settings (stored, expected): {wrong}")
        for key in ("Top", "Left", "Width", "Height", "MotionModel"):
            expect(key in stored, f"window geometry {key} not stored")

    def show_goto(self):
        self.program.tab("Setup")
        if not self.program.checked("Show Calibrate and Go To"):
            self.program.toggle("Show Calibrate and Go To")
        self.program.tab("Run")

    def goto_without_position(self):
        """GoTo on "Setpoint 1", which has no position yet: refused with a
        message, and nothing is sent to the adapter."""
        self.show_goto()
        calls = len(self.program.call_names())
        self.screen.focus(self.xwindow)
        x, y = self.point("push button", "GoTo")
        subprocess.run(["xdotool", "mousemove", "--sync", x, y, "click", "1"], check=True)
        said = self.program.message(timeout=WAIT_SECONDS)
        expect(said.startswith("Setpoint 1 has no position"), f"GoTo on Setpoint 1 said {said!r}")
        subprocess.run(["xdotool", "key", "Return"], check=True)
        wait_for("the message to go", lambda: not any(c is not None and c.name == "Nelvar" for c in self.program.app))
        after = self.program.call_names()
        expect(len(after) == calls, f"GoTo without a position sent {after[calls:]}")
        step("GoTo on a setpoint without a position refused, nothing sent")

    def goto_setpoint(self, setpoint):
        """Ticks "Show Calibrate and Go To", clicks GoTo as a user does (the
        first go-to calibrates first) and answers the message."""
        self.show_goto()
        self.screen.focus(self.xwindow)
        x, y = self.point("push button", "GoTo")
        subprocess.run(["xdotool", "mousemove", "--sync", x, y, "click", "1"], check=True)
        said = self.program.message(timeout=60)
        expect(said == "Done", f"the go-to said {said!r}")
        subprocess.run(["xdotool", "key", "Return"], check=True)
        reached = self.read_once()
        expect(abs(float(reached) - float(setpoint)) <= 0.00015,
               f"the go-to to {setpoint} left the focuser at {reached}")
        step(f"GoTo calibrated, moved the focuser back to {reached} and said Done")

    def read_once_changed(self, before):
        self.program.press("Read Focus Position")
        moved = wait_for("a new reading after the motor ran",
                         lambda: (lambda t: t if t and t != before else None)(self.program.text("Focus Position")))
        # The box follows the focuser while the motor runs, so it may have
        # changed before this reading came: the position is the one the box
        # settles on.
        moved = wait_for("the position box to settle", lambda: self.settled_text("Focus Position"))
        step(f"focus position now {moved}")
        return moved

    def run_screenshots(self):
        self.start()
        self.read_once()
        self.screenshots(at_setpoint=False)
        self.close()
        self.check_log_frame()
        expect(self.program.settings().get("NightVision") == "1", "NightVision not stored as 1")

    def run(self):
        try:
            if self.args.full:
                self.run_full()
            else:
                self.run_screenshots()
        finally:
            self.program.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--dpi", type=int, default=96)
    parser.add_argument("--full", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    try:
        Scenario(args).run()
    except Exception as failure:
        if not isinstance(failure, Failure):
            traceback.print_exc()
        print(f"e2e: FAILED at {args.dpi} dpi: {failure}", file=sys.stderr)
        log = os.path.join(args.work, "program.log")
        if os.path.exists(log):
            print("e2e: program output:\n" + open(log).read(), file=sys.stderr)
        return 1
    step(f"passed at {args.dpi} dpi")
    return 0


if __name__ == "__main__":
    sys.exit(main())
