#!/usr/bin/python3
"""Walks every page of the catalogue through AT-SPI, as a screen reader does.

Run inside its own D-Bus session (dbus-run-session); it starts Xvfb, a window manager and the
page driver (accessible_pages), and fails on an interactive object without a name on a page with
less than 95 % of them named, on markup in any accessible name or text, and on a focusable object
that Tab cannot reach. It prints a table: page, interactive objects, named, unnamed.
usage: accessible_pages.py DRIVER [--report-only]
"""

import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MARKUP = re.compile(r"<\s*/?\s*[a-zA-Z][^<>]*>|&(?:amp|lt|gt|nbsp|quot|#\d+);")
# Roles a user acts on, whether or not the object takes the focus.
ACTING_ROLES = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX,
    Atspi.Role.RADIO_BUTTON, Atspi.Role.LINK, Atspi.Role.COMBO_BOX, Atspi.Role.PAGE_TAB,
    Atspi.Role.MENU_ITEM, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT, Atspi.Role.SPIN_BUTTON,
    Atspi.Role.SLIDER, Atspi.Role.LIST, Atspi.Role.LIST_BOX, Atspi.Role.TABLE,
    Atspi.Role.TREE_TABLE, Atspi.Role.TREE,
}
# Their children are content, not controls: read for markup, not counted.
CONTAINERS = {
    Atspi.Role.LIST, Atspi.Role.LIST_BOX, Atspi.Role.TABLE, Atspi.Role.TREE_TABLE,
    Atspi.Role.TREE, Atspi.Role.PAGE_TAB_LIST, Atspi.Role.COMBO_BOX,
}
# A grid's first cells tell how it speaks; the rest are alike.
CELLS_READ = 60
VERBOSE = False
SECTION_BUTTONS = {"ПОИСК": "search", "ПРОДУКЦИЯ VEXO": "lines"}
SECTION_OF = {"vehicle-lists": "search", "configurations": "search",
              "configuration-products": "search", "code-search": "search",
              "cross-search": "search", "product": "search", "product-lines": "lines",
              "product-line": "lines"}


def start_display():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(w,))
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(r)
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return xvfb, wm


def states(obj):
    return obj.get_state_set()


def has(obj, state):
    return states(obj).contains(state)


def text_of(obj):
    try:
        t = obj.get_text_iface()
        if t is not None:
            return Atspi.Text.get_text(t, 0, min(Atspi.Text.get_character_count(t), 2000))
    except Exception:  # an object gone while it was read
        pass
    return ""


def described(obj):
    """What a listener hears as the object's name: its own, else its label's."""
    name = (obj.get_name() or "").strip()
    if name:
        return name
    for rel in obj.get_relation_set() or []:
        if rel.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(rel.get_n_targets()):
                label = (rel.get_target(i).get_name() or "").strip()
                if label:
                    return label
    return ""


def walk(obj, in_container, found, depth=0):
    try:
        role = obj.get_role()
        showing = has(obj, Atspi.StateType.SHOWING)
    except Exception:
        return
    if not showing and role not in (Atspi.Role.APPLICATION,):
        return
    found["all"].append(obj)
    for what, value in (("name", obj.get_name()), ("description", obj.get_description()),
                        ("text", text_of(obj))):
        if value and MARKUP.search(value):
            found["markup"].append((describe(obj), what, value[:120]))
    focusable = has(obj, Atspi.StateType.FOCUSABLE)
    if not in_container and role not in (Atspi.Role.APPLICATION, Atspi.Role.FRAME):
        if role in ACTING_ROLES or focusable or actions(obj):
            found["interactive"].append(obj)
    count = obj.get_child_count()
    if role in CONTAINERS:
        count = min(count, CELLS_READ)
    for i in range(count):
        child = obj.get_child_at_index(i)
        if child is not None:
            walk(child, in_container or role in CONTAINERS, found, depth + 1)


def actions(obj):
    """The actions beside taking the focus (a picture that opens, a link)."""
    try:
        a = obj.get_action_iface()
        if a is None:
            return []
        names = [Atspi.Action.get_action_name(a, i) for i in range(Atspi.Action.get_n_actions(a))]
    except Exception:
        return []
    return [n for n in names if n and n.lower() not in ("setfocus", "set focus")]


def describe(obj):
    try:
        e = obj.get_extents(Atspi.CoordType.WINDOW)
        return "%s '%s' at %d,%d %dx%d" % (obj.get_role_name(), obj.get_name() or "", e.x, e.y,
                                           e.width, e.height)
    except Exception:
        return "?"


def find_app(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        a = desktop.get_child_at_index(i)
        if a is not None and a.get_process_id() == pid:
            return a
    return None


def focused(objs):
    for o in objs:
        try:
            if has(o, Atspi.StateType.FOCUSED):
                return o
        except Exception:
            pass
    return None


def key(o):
    return o.path if hasattr(o, "path") else id(o)


class FocusWatch:
    """What a screen reader hears of the focus: the objects that said they took it."""

    def __init__(self):
        self.events = []
        self.listener = Atspi.EventListener.new(self._on_event)
        self.listener.register("object:state-changed:focused")

    def _on_event(self, event):
        if event.detail1 == 1 and event.source is not None:
            self.events.append(event.source)

    def take(self, wait=0.3):
        end = time.monotonic() + wait
        context = GLib.MainContext.default()
        while time.monotonic() < end:
            while context.iteration(False):
                pass
            time.sleep(0.01)
        events, self.events = self.events, []
        return events


def main():
    driver = sys.argv[1]
    report_only = "--report-only" in sys.argv
    global VERBOSE
    VERBOSE = "--verbose" in sys.argv
    xvfb, wm = start_display()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1", NO_AT_BRIDGE="0")
    proc = subprocess.Popen([driver], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                            text=True, bufsize=1)
    failures = []
    rows = []
    try:
        Atspi.init()
        watch = FocusWatch()
        while True:
            line = proc.stdout.readline()
            if not line:
                failures.append("the page driver ended early")
                break
            if line.startswith("END"):
                break
            if not line.startswith("PAGE "):
                continue
            page = line.split(None, 1)[1].strip()
            app = None
            for _ in range(100):
                app = find_app(proc.pid)
                if app is not None:
                    break
                time.sleep(0.1)
            if app is None:
                failures.append("the program is not on the AT-SPI bus")
                break
            found = {"all": [], "interactive": [], "markup": []}
            walk(app, False, found)
            interactive = found["interactive"]
            unnamed = [o for o in interactive if not described(o)]
            rows.append((page, len(interactive), len(interactive) - len(unnamed), unnamed))
            if interactive and (len(interactive) - len(unnamed)) * 100 < 95 * len(interactive):
                failures.append("%s: %d of %d interactive objects named" %
                                (page, len(interactive) - len(unnamed), len(interactive)))
            for who, what, value in found["markup"]:
                failures.append("%s: markup in the %s of %s: %s" % (page, what, who, value))
            # Tab around the page until the focus comes back to where it started.
            watch.take(0.05)
            wanted = [o for o in interactive if has(o, Atspi.StateType.FOCUSABLE) and
                      has(o, Atspi.StateType.SENSITIVE)]
            reached = set()
            silent = []
            cycle = []
            start = focused(found["all"])
            if start is not None:
                reached.add(key(start))
            for _ in range(len(wanted) * 2 + 4):
                proc.stdin.write("tab\n")
                proc.stdin.flush()
                while True:
                    answer = proc.stdout.readline()
                    if answer.startswith("FOCUS") or not answer:
                        break
                if VERBOSE:
                    print("  %s: Tab -> %s" % (page, answer.strip()))
                # The focus is on the object or inside it (a tab of the tab bar, a cell).
                heard = watch.take()
                cycle.append(answer.split(None, 1)[-1].strip())
                if not heard:
                    silent.append(answer.split(None, 1)[-1].strip())
                for now in heard:
                    while now is not None and now.get_role() != Atspi.Role.APPLICATION:
                        reached.add(key(now))
                        now = now.get_parent()
            missed = [o for o in wanted if key(o) not in reached]
            if cycle and cycle[0] not in cycle[1:]:
                failures.append("%s: Tab is caught in %s" % (page, cycle[-1]))
            for o in found["interactive"]:
                # The top menu's sections: buttons, pressed while their section shows.
                if o.get_name() in SECTION_BUTTONS:
                    if o.get_role() not in (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON):
                        failures.append("%s: %s is a %s" % (page, o.get_name(), o.get_role_name()))
                    pressed = has(o, Atspi.StateType.PRESSED)
                    if pressed != (SECTION_BUTTONS[o.get_name()] == SECTION_OF.get(page)):
                        failures.append("%s: %s %s" % (page, o.get_name(),
                                                       "pressed" if pressed else "not pressed"))
            for where in sorted(set(silent)):
                failures.append("%s: a Tab press that nothing announces (the focus in %s)" %
                                (page, where))
            for o in missed:
                failures.append("%s: Tab never reaches %s" % (page, describe(o)))
            for o in unnamed:
                print("  %s: unnamed %s" % (page, describe(o)))
            if VERBOSE:
                for o in interactive:
                    print("  %s: %s %s" % (page, describe(o), "|".join(actions(o))))
            proc.stdin.write("next\n")
            proc.stdin.flush()
    finally:
        try:
            proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
        wm.terminate()
        xvfb.terminate()
        wm.wait()
        xvfb.wait()
    print("%-24s %11s %6s %8s" % ("page", "interactive", "named", "unnamed"))
    for page, total, named, _ in rows:
        print("%-24s %11d %6d %8d" % (page, total, named, total - named))
    total = sum(r[1] for r in rows)
    named = sum(r[2] for r in rows)
    print("%-24s %11d %6d %8d" % ("all pages", total, named, total - named))
    for f in failures:
        print("FAIL " + f)
    if failures and not report_only:
        return 1
    return 0 if rows else 1


if __name__ == "__main__":
    sys.exit(main())
