#!/usr/bin/env python3
"""The window as a screen reader meets it, through the accessibility bus (AT-SPI).

Run with Debian's python3 and python3-pyatspi, with DBUS_SESSION_BUS_ADDRESS naming the session
bus whose accessibility bus the window joined.

  accessible_tree.py probe
      Exits 0 when pyatspi can be loaded.
  accessible_tree.py check [--tab WINDOW] [--expect TEXT]...
      Walks what the window shows and fails (exit 1, one line per fault) on a control a person
      can reach without a name, a dialog without a name, a picture that is neither named nor
      hidden, a text or heading that reads as nothing, or an expected text that is not there.
      With --tab (the X window, DISPLAY set, xdotool on PATH) it then presses Tab until the focus
      is back where it started, and fails unless the focus visited every control in reading order,
      each once, and came back.
  accessible_tree.py dump
      Prints the tree, one node a line, for a person looking at a failure.

--app NAME reads another application than "quillarno" (the qml viewer showing Preview.qml is
"Qml Runtime").
"""

import subprocess
import sys
import time

# Roles whose node only shows text: such a node is not a control even when it says focusable
# (Qt marks every text focusable), and it must read as something.
TEXT_ROLES = {"label", "static", "heading", "alert", "caption", "paragraph"}
PICTURE_ROLES = {"image", "icon", "canvas", "chart"}
TAB_WAIT = 2.0


try:
    import pyatspi
except ImportError:
    print("python3-pyatspi is missing (scripts/install-test-deps.sh installs it)")
    sys.exit(3)


class Node:
    """One accessible object as read once: its place in reading order and what it says."""

    def __init__(self, accessible, index, trail):
        self.accessible = accessible
        self.index = index
        self.trail = trail
        self.role = accessible.getRoleName()
        self.name = (accessible.name or "").strip()
        states = accessible.getState()
        self.focusable = states.contains(pyatspi.STATE_FOCUSABLE)
        self.enabled = states.contains(pyatspi.STATE_ENABLED)
        self.focused = states.contains(pyatspi.STATE_FOCUSED)
        self.checked = states.contains(pyatspi.STATE_CHECKED)
        self.selected = states.contains(pyatspi.STATE_SELECTED)

    @property
    def key(self):
        return self.accessible.path

    @property
    def control(self):
        """Reachable with the keyboard: focusable, enabled and more than text."""
        return self.focusable and self.enabled and self.role not in TEXT_ROLES

    def describe(self):
        return "%s %r at %s" % (self.role, self.name, " > ".join(self.trail) or "the window")


def showing(accessible):
    states = accessible.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def application(name, limit=15.0):
    """The window's application object, once it has joined the accessibility bus."""
    deadline = time.monotonic() + limit
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.name == name:
                return child
        if time.monotonic() > deadline:
            print("the window is not on the accessibility bus")
            sys.exit(1)
        time.sleep(0.3)


def walk(root):
    """What the window shows, in reading order; hidden parts are left out with what they hold."""
    nodes = []

    def visit(accessible, trail):
        for i in range(accessible.childCount):
            child = accessible.getChildAtIndex(i)
            if child is None or not showing(child):
                continue
            node = Node(child, len(nodes), trail)
            nodes.append(node)
            label = node.name or node.role
            visit(child, trail + [label])

    visit(root, [])
    return nodes


def faults(nodes, expected):
    found = []
    for node in nodes:
        if node.control and not node.name:
            found.append("a control without a name: " + node.describe())
        elif node.role == "dialog" and not node.name:
            found.append("a dialog without a name: " + node.describe())
        elif node.role in PICTURE_ROLES and not node.name:
            found.append("a picture neither named nor hidden: " + node.describe())
        elif node.role in TEXT_ROLES and not node.name:
            found.append("a text that reads as nothing: " + node.describe())
    names = [node.name for node in nodes]
    for text in expected:
        if not any(text in name for name in names):
            found.append("no node reads %r" % text)
    return found


def inside(nodes, top):
    """The nodes below one node."""
    found = []
    for node in nodes[top.index + 1:]:
        if len(node.trail) <= len(top.trail):
            break
        found.append(node)
    return found


def scope(nodes):
    """The nodes Tab moves among: those of the open dialog with controls (the last one opened),
    else all; a notice is a dialog without controls and keeps no focus."""
    for dialog in reversed([node for node in nodes if node.role == "dialog"]):
        held = inside(nodes, dialog)
        if any(node.control for node in held):
            return held
    return nodes


def focused(candidates):
    for node in candidates:
        node.accessible.clearCache()
        if node.accessible.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    return None


def focus_elsewhere(root):
    """Where the focus is when no candidate has it: a node of the whole window, or None."""
    for node in walk(root):
        if node.focused:
            return node.describe()
    return "something a screen reader does not see"


def tab_faults(root, nodes, window):
    """Tab from the focus until it is back; the order it took against the reading order."""
    candidates = [node for node in scope(nodes) if node.focusable and node.enabled]
    controls = [node for node in candidates if node.control]
    if not controls:
        return []
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    start = focused(candidates)
    visited = []
    current = start
    for _ in range(len(candidates) + 2):
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        deadline = time.monotonic() + TAB_WAIT
        following = focused(candidates)
        while (following is None or following is current) and time.monotonic() < deadline:
            if following is start and start is not None:
                break
            time.sleep(0.05)
            following = focused(candidates)
        if following is None:
            return ["Tab after %s moved the focus to %s" % (
                current.describe() if current else "the start", focus_elsewhere(root))]
        if start is None:
            start = following
        elif following is start:
            break
        elif following is current:
            return ["Tab does not move the focus from " + following.describe()]
        else:
            visited.append(following)
        current = following
    else:
        return ["the focus never came back to %s after %d presses of Tab: %s" % (
            start.describe(), len(candidates) + 2, ", ".join(n.describe() for n in visited))]

    order = [start] + visited
    found = []
    keys = [node.key for node in order]
    if len(set(keys)) != len(keys):
        found.append("Tab visits a control twice: " + ", ".join(n.describe() for n in order))
    # Reading order from the start: one turn round the end of the window.
    rotated = [n.index if n.index >= start.index else n.index + len(nodes) for n in order]
    if rotated != sorted(rotated):
        found.append("Tab does not follow the reading order: " +
                     ", ".join(n.describe() for n in order))
    for node in controls:
        if node.key not in keys:
            found.append("Tab never reaches " + node.describe())
    for node in order:
        if not node.name:
            found.append("Tab stops at a node without a name: " + node.describe())
    return found


def arguments(argv):
    options = {"app": "quillarno", "tab": None, "expect": []}
    i = 0
    while i < len(argv):
        name = argv[i][2:]
        if argv[i].startswith("--") and name in options and i + 1 < len(argv):
            if name == "expect":
                options[name].append(argv[i + 1])
            else:
                options[name] = argv[i + 1]
            i += 2
        else:
            print("unknown argument " + argv[i])
            sys.exit(2)
    return options


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    command = argv[0]
    if command == "probe":
        return 0
    options = arguments(argv[1:])
    root = application(options["app"])
    nodes = walk(root)
    if command == "dump":
        for node in nodes:
            states = [word for word, held in (("focusable", node.focusable),
                                              ("focused", node.focused),
                                              ("disabled", not node.enabled),
                                              ("checked", node.checked),
                                              ("selected", node.selected)) if held]
            print("%s%s %r %s %r" % ("  " * len(node.trail), node.role, node.name,
                                     " ".join(states), node.accessible.description or ""))
        return 0
    if command != "check":
        print("unknown command " + command)
        return 2
    found = faults(nodes, options["expect"])
    if options["tab"] is not None and not found:
        found = tab_faults(root, nodes, options["tab"])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
