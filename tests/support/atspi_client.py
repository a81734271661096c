#!/usr/bin/python3
"""A screen reader's view of the desktop, through pyatspi: runs the commands
given as arguments in order and prints what it reads, one line each.

  app NAME            wait until an application named NAME is on the desktop
  tree                print its tree: role, name, text, states, actions
  press NAME          run the action of the showing node named NAME
  wait ROLE NAME      wait until a showing node of ROLE named NAME is there
  text NAME           print the text of the node named NAME
  gone ROLE           wait until no showing node of ROLE is left
  apps                print the names of the applications on the desktop
  forge-off PID       as any program on the session bus can: tell each
                      connection of process PID, in a signal of its own, that
                      assistive technology is off

Each wait gives up after ten seconds with status 1."""

import signal
import sys
import time

import pyatspi
from gi.repository import Gio, GLib


def role_name(node):
    """The role's name as at-spi2-core 2.46 words it: later releases call a
    push button just "button", the same role by number."""
    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
        return "push button"
    return node.getRoleName()


STATES = [
    (pyatspi.STATE_SHOWING, "showing"),
    (pyatspi.STATE_VISIBLE, "visible"),
    (pyatspi.STATE_SENSITIVE, "sensitive"),
    (pyatspi.STATE_SELECTABLE, "selectable"),
    (pyatspi.STATE_SELECTED, "selected"),
    (pyatspi.STATE_ACTIVE, "active"),
]


def nodes(node):
    yield node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from nodes(child)


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def actions_of(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def line(node, depth):
    states = node.getState()
    parts = ["  " * depth + role_name(node), '"%s"' % node.name]
    text = text_of(node)
    if text is not None:
        parts.append("text=%s" % text)
    parts.append("[%s]" % " ".join(name for state, name in STATES if states.contains(state)))
    actions = actions_of(node)
    if actions:
        parts.append("actions=%s" % ",".join(actions))
    return " ".join(parts)


def tree(node, depth=0):
    print(line(node, depth), flush=True)
    for index in range(node.childCount):
        tree(node.getChildAtIndex(index), depth + 1)


def wait_for(find, what):
    end = time.monotonic() + 10
    while time.monotonic() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.05)
        # What was read before may have changed since: the events that say
        # so are handled only by a main loop, so read everything afresh.
        while GLib.MainContext.default().iteration(False):
            pass
        pyatspi.Registry.getDesktop(0).clearCache()
    print("not found: " + what, flush=True)
    sys.exit(1)


def application(name):
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == name:
                return app
        return None
    return wait_for(find, "application " + name)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def named(app, name, role=None):
    for node in nodes(app):
        if node.name == name and showing(node) and (role is None or role_name(node) == role):
            return node
    return None


def forge_off(pid):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def ask(member, arguments, answer):
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", member,
                             arguments, GLib.VariantType(answer), Gio.DBusCallFlags.NONE, -1).unpack()[0]

    off = GLib.Variant("(sa{sv}as)", ("org.a11y.Status", {"IsEnabled": GLib.Variant("b", False),
                                                          "ScreenReaderEnabled": GLib.Variant("b", False)}, []))
    for name in ask("ListNames", None, "(as)"):
        if name.startswith(":") and ask("GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)") == pid:
            bus.emit_signal(name, "/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged", off)
    bus.flush_sync()


def main(arguments):
    signal.alarm(60)
    app = None
    i = 0
    while i < len(arguments):
        command = arguments[i]
        if command == "app":
            app = application(arguments[i + 1])
            print("app " + app.name, flush=True)
            i += 2
        elif command == "tree":
            tree(app)
            i += 1
        elif command == "press":
            name = arguments[i + 1]
            node = wait_for(lambda: named(app, name) if any(
                a == "click" for a in actions_of(named(app, name) or app)) else None, "button " + name)
            print("press %s -> %s" % (name, node.queryAction().doAction(0)), flush=True)
            i += 2
        elif command == "wait":
            role, name = arguments[i + 1], arguments[i + 2]
            node = wait_for(lambda: named(app, name, role), role + " " + name)
            print(line(node, 0), flush=True)
            i += 3
        elif command == "text":
            name = arguments[i + 1]
            node = wait_for(lambda: named(app, name), name)
            print("text %s = %s" % (name, text_of(node)), flush=True)
            i += 2
        elif command == "apps":
            desktop = pyatspi.Registry.getDesktop(0)
            names = [desktop.getChildAtIndex(n).name for n in range(desktop.childCount)]
            print("apps " + " ".join(sorted(n for n in names if n)), flush=True)
            i += 1
        elif command == "forge-off":
            forge_off(int(arguments[i + 1]))
            print("forged off", flush=True)
            i += 2
        elif command == "gone":
            role = arguments[i + 1]
            wait_for(lambda: True if not any(
                role_name(n) == role and showing(n) for n in nodes(app)) else None, "no " + role)
            print("gone " + role, flush=True)
            i += 2
        else:
            print("unknown command " + command, flush=True)
            return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
