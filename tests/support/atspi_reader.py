#!/usr/bin/python3
"""Reads programs through the AT-SPI accessibility bus the way a screen
reader does, for the tests that run under accessibility_session.sh: waits
for an application of a given name, finds its accessible objects by role and
name, reads the rows of a list or a table, the text of a label, and performs
an object's default action (a button's "Press").  Every wait is bounded and
a wait that runs out raises Timeout, a run without a session bus NoBus (on
the command line: exit status 1 and a line saying what was missing).

Debian's own Python runs it: GObject introspection (python3-gi) and the
AT-SPI typelib (gir1.2-atspi-2.0) are Debian packages.

As a library (tests in Python):

    import atspi_reader as atspi
    app = atspi.wait_for_application("relvanta-utility")
    devices = atspi.find(app, "list", "Devices")
    atspi.rows(devices)        # [["DoorLock\\t198.18.0.1\\t..."], ...]
    atspi.press(atspi.find(app, "push button", "Scan"))

On the command line (tests in shell); ROLE is a role's AT-SPI name ("push
button", "list", "table", "label"; "-" or "_" may stand for the blank) and
NAME an accessible name ("" for any):

    atspi_reader.py [--timeout S] wait APP
    atspi_reader.py [--timeout S] find APP ROLE NAME     (prints role and name)
    atspi_reader.py [--timeout S] rows APP ROLE NAME     (a row a line, cells tab separated)
    atspi_reader.py [--timeout S] text APP ROLE NAME     (the object's text)
    atspi_reader.py [--timeout S] press APP ROLE NAME    (its default action)
    atspi_reader.py [--timeout S] tree APP               (every object, indented)
"""

import argparse
import os
import sys
import time
import warnings

try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as missing:
    raise SystemExit("atspi_reader: GObject introspection or the AT-SPI typelib is missing "
                     "(python3-gi, gir1.2-atspi-2.0; scripts/setup.sh installs them): %s" % missing)

DEFAULT_TIMEOUT = 20.0
POLL_SECONDS = 0.1
# The names a toolkit gives the action that a click on the object performs,
# best first; an object with none of them has its first action performed.
DEFAULT_ACTIONS = ("press", "click", "activate", "toggle", "jump")


class Missing(Exception):
    """Something the reader needs or looks for is not there."""


class Timeout(Missing):
    """What a bounded wait looked for and did not find in time."""


class NoBus(Missing):
    """No session bus to find the accessibility bus on (the reader runs
    outside accessibility_session.sh)."""


def _check_bus():
    # Without either address libatspi ends the process instead of failing.
    if not (os.environ.get("AT_SPI_BUS_ADDRESS") or os.environ.get("DBUS_SESSION_BUS_ADDRESS")):
        raise NoBus("no D-Bus session bus here (run under tests/support/accessibility_session.sh)")


def _deadline(timeout):
    return time.monotonic() + (DEFAULT_TIMEOUT if timeout is None else timeout)


def _role_key(role):
    return role.strip().lower().replace("-", " ").replace("_", " ")


def _children(obj):
    try:
        count = obj.get_child_count()
    except GLib.Error:
        return []
    children = []
    for index in range(count):
        try:
            child = obj.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is not None:
            children.append(child)
    return children


def applications():
    """The names of the applications on the bus now."""
    _check_bus()
    desktop = Atspi.get_desktop(0)
    names = []
    for app in _children(desktop):
        try:
            names.append(app.get_name())
        except GLib.Error:
            pass
    return names


def wait_for_application(name, timeout=None):
    """The application of this name on the bus, once it is there."""
    _check_bus()
    deadline = _deadline(timeout)
    while True:
        for app in _children(Atspi.get_desktop(0)):
            try:
                if app.get_name() == name:
                    return app
            except GLib.Error:
                continue
        if time.monotonic() >= deadline:
            raise Timeout("no application %r on the accessibility bus (there: %s)"
                          % (name, ", ".join(repr(n) for n in applications()) or "none"))
        time.sleep(POLL_SECONDS)


def role_name(obj):
    return obj.get_role_name()


def name(obj):
    return obj.get_name() or ""


def interfaces(obj):
    """The AT-SPI interfaces the object offers ("Action", "Table", "Text", ...)."""
    return set(obj.get_interfaces())


# Objects whose children are their rows and cells, and the roles of those:
# a search for anything else does not go through every cell of a long table
# (each object looked at is a round trip on the bus).
ROW_HOLDERS = {"table", "tree table", "list", "list box", "tree"}
ROW_PARTS = {"table cell", "list item", "tree item", "table row", "column header", "row header",
             "table column header", "table row header"}


def walk(root, into_rows=True):
    """The object and every object below it, depth first; without into_rows,
    not the rows and cells of a table or list."""
    pending = [root]
    while pending:
        obj = pending.pop()
        yield obj
        if not into_rows and obj is not root:
            try:
                if _role_key(role_name(obj)) in ROW_HOLDERS:
                    continue
            except GLib.Error:
                continue
        pending.extend(reversed(_children(obj)))


def find_all(root, role, name_=None):
    """Every object below root (root too) of this role and, unless name_ is
    None or "", this accessible name."""
    key = _role_key(role)
    found = []
    for obj in walk(root, into_rows=key in ROW_PARTS):
        try:
            if _role_key(role_name(obj)) != key:
                continue
            if name_ and name(obj) != name_:
                continue
        except GLib.Error:
            continue
        found.append(obj)
    return found


def find(root, role, name_=None, timeout=None):
    """The first object below root of this role (and name), once it is there."""
    deadline = _deadline(timeout)
    while True:
        found = find_all(root, role, name_)
        if found:
            return found[0]
        if time.monotonic() >= deadline:
            raise Timeout("no %s%s below %r (%s objects of that role: %s)"
                          % (role, "" if not name_ else " named %r" % name_, name(root),
                             len(find_all(root, role)),
                             ", ".join(repr(name(o)) for o in find_all(root, role)) or "none"))
        time.sleep(POLL_SECONDS)


def text(obj):
    """What the object says: the whole of its text, or its name when it has
    no text of its own."""
    if "Text" in interfaces(obj):
        return Atspi.Text.get_text(obj, 0, Atspi.Text.get_character_count(obj))
    return name(obj)


def rows(obj):
    """The rows of a table or a list, each a list of its cells' texts (one
    cell a row for a list); a header row is not a row."""
    if "Table" in interfaces(obj) and Atspi.Table.get_n_columns(obj) > 0:
        result = []
        for row in range(Atspi.Table.get_n_rows(obj)):
            cells = []
            for column in range(Atspi.Table.get_n_columns(obj)):
                cell = Atspi.Table.get_accessible_at(obj, row, column)
                cells.append("" if cell is None else text(cell))
            result.append(cells)
        return result
    skipped = {"column header", "row header", "scroll bar", "header"}
    return [[text(child)] for child in _children(obj)
            if _role_key(role_name(child)) not in skipped]


def actions(obj):
    """The names of the object's actions, in order."""
    if "Action" not in interfaces(obj):
        return []
    # The typelib offers an action's name only through a call marked
    # deprecated (its successor would clash with the object's own name).
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return [Atspi.Action.get_action_name(obj, i) for i in range(Atspi.Action.get_n_actions(obj))]


def press(obj):
    """Performs the object's default action (a button's press); False when
    the object has no action or the toolkit refused it."""
    names = [n.lower() for n in actions(obj)]
    if not names:
        return False
    index = 0
    for wanted in DEFAULT_ACTIONS:
        if wanted in names:
            index = names.index(wanted)
            break
    return bool(Atspi.Action.do_action(obj, index))


def wait_until(what, check, timeout=None):
    """Polls check() until it gives something true, and returns that; raises
    Timeout naming what when the time runs out."""
    deadline = _deadline(timeout)
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise Timeout(what)
        time.sleep(POLL_SECONDS)


def _print_tree(root, out):
    def visit(obj, depth):
        out.write("%s%s %r\n" % ("  " * depth, role_name(obj), name(obj)))
        for child in _children(obj):
            visit(child, depth + 1)
    visit(root, 0)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Reads a program through the AT-SPI bus.")
    parser.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT,
                        help="seconds to wait for what is looked for (%(default)s)")
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("wait").add_argument("app")
    commands.add_parser("tree").add_argument("app")
    for command in ("find", "rows", "text", "press"):
        sub = commands.add_parser(command)
        sub.add_argument("app")
        sub.add_argument("role")
        sub.add_argument("name")
    args = parser.parse_args(argv)

    try:
        app = wait_for_application(args.app, args.timeout)
        if args.command == "wait":
            return 0
        if args.command == "tree":
            _print_tree(app, sys.stdout)
            return 0
        obj = find(app, args.role, args.name, args.timeout)
        if args.command == "find":
            print("%s\t%s" % (role_name(obj), name(obj)))
        elif args.command == "rows":
            for cells in rows(obj):
                print("\t".join(cells))
        elif args.command == "text":
            print(text(obj))
        elif args.command == "press":
            if not press(obj):
                print("atspi_reader: %s %r has no action that could be performed (actions: %s)"
                      % (role_name(obj), name(obj), ", ".join(actions(obj)) or "none"),
                      file=sys.stderr)
                return 1
        return 0
    except Missing as missing:
        print("atspi_reader: %s" % missing, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
