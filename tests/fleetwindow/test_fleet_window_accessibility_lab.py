#!/usr/bin/python3
"""The fleet window as a screen reader meets it, in the lab: relvanta-fleet-window
runs on a headless Wayland desktop with the AT-SPI accessibility bus
(tests/support/accessibility_session.sh) beside the simulator's three
devices, and everything below is read and done through that bus alone
(tests/support/atspi_reader.py): the device table has a name and its rows
and cells can be read, every control has a name, and Scan pressed through
the bus brings the table the devices that answer then.

    test_fleet_window_accessibility_lab.py PROGRAM     (RV_SIM names the simulator)
"""
import os
import sys
import unittest

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
sys.path.insert(0, SUPPORT)
import atspi_reader as atspi  # noqa: E402
from program_on_the_bus import (DEFAULT_LAB, READY_SECONDS, ProgramOnTheBus,  # noqa: E402
                                control)

PROGRAM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
# The table's columns, as the window shows them at first.
COLUMNS = ["Name", "IP Address", "MAC Address", "Firmware", "Encryption", "Problems", "Result"]


class ScreenReaderOnTheFleetWindow(ProgramOnTheBus):
    PROGRAM = PROGRAM
    APP = "relvanta-fleet-window"

    def table(self):
        return atspi.find(self.app, "table", "Devices", READY_SECONDS)

    def visible_rows(self, count):
        """The table's rows, once it holds that many, each its name,
        address and MAC address, sorted."""
        table = self.table()

        def rows():
            found = atspi.rows(table)
            return found if len(found) == count else None
        found = atspi.wait_until("%d rows in the device table" % count, rows, READY_SECONDS)
        return sorted(tuple(row[:3]) for row in found)

    def expected(self, devices):
        addresses = os.environ["LAB_DEV_ADDRS"].split()
        return sorted((name, address, mac)
                      for address, (name, mac, _) in zip(addresses, DEFAULT_LAB)
                      if name in devices)

    def test_the_table_has_a_name_and_its_rows_and_cells_are_read(self):
        # The window scans as it opens.
        self.assertEqual(self.visible_rows(3), self.expected([d[0] for d in DEFAULT_LAB]))
        headers = atspi.find_all(self.table(), "table column header")
        self.assertEqual([atspi.name(h) for h in headers][:len(COLUMNS)], COLUMNS)
        self.assertEqual(os.environ.get("QT_QPA_PLATFORM"), "wayland")

    def test_every_control_has_a_name(self):
        buttons = [atspi.name(b) for b in atspi.find_all(self.app, "push button")]
        for expected in ("Scan", "Status", "Set Time", "Get Logs", "Load Firmware", "Reboot",
                         "Export", "Stop", "Tick All", "Tick None"):
            self.assertIn(expected, buttons)
        self.assertNotIn("", buttons)
        self.assertEqual([atspi.name(c) for c in atspi.find_all(self.app, "check box")],
                         ["Work doubtful devices"])
        self.assertIn("Filter", [atspi.name(t) for t in atspi.find_all(self.app, "text")])

    def test_scan_pressed_through_the_bus_lists_the_devices_that_answer(self):
        self.visible_rows(3)
        # The Loading Dock stops answering Requests; a new scan leaves it out.
        control(self.sim_control, "fault 3 silent-discovery")
        try:
            scan = atspi.find(self.app, "push button", "Scan", READY_SECONDS)
            self.assertIn("Press", atspi.actions(scan))
            self.assertTrue(atspi.press(scan))
            self.assertEqual(self.visible_rows(2), self.expected(["Lobby", "Server Room"]))
        finally:
            control(self.sim_control, "fault 3 clear")
        self.assertTrue(atspi.press(atspi.find(self.app, "push button", "Scan", READY_SECONDS)))
        self.assertEqual(self.visible_rows(3), self.expected([d[0] for d in DEFAULT_LAB]))

    def test_the_commissioning_grid_is_read_and_closed_through_the_bus(self):
        self.visible_rows(3)
        self.assertTrue(atspi.press(atspi.find(self.app, "push button", "Commission",
                                               READY_SECONDS)))
        grid = atspi.find(self.app, "table", "Plan", READY_SECONDS)

        def rows():
            found = atspi.rows(grid)
            return found if len(found) == 3 else None
        found = atspi.wait_until("3 rows in the plan", rows, READY_SECONDS)
        # Each row: the MAC address, the serial number, then the name now and
        # as planned; the key only as "keep".
        self.assertEqual(sorted(row[0] for row in found), sorted(d[1] for d in DEFAULT_LAB))
        self.assertEqual(sorted(row[2] for row in found), sorted(d[0] for d in DEFAULT_LAB))
        self.assertEqual([row[16] for row in found], ["keep"] * 3)
        headers = [atspi.name(h) for h in atspi.find_all(grid, "table column header")]
        self.assertEqual(headers[2:4], ["Name now", "Name"])
        names = [atspi.name(b) for b in atspi.find_all(self.app, "push button")]
        for expected in ("Fill Addresses", "Fill Names", "Mask and Gateway", "DHCP Off",
                         "Keep Keys", "New Keys", "Set Key", "Import", "Export", "Apply", "Close"):
            self.assertIn(expected, names)
        self.assertTrue(atspi.find(self.app, "list", "Faults", READY_SECONDS))
        self.assertIn("Key", [atspi.name(t) for t in atspi.find_all(self.app, "password text")]
                      + [atspi.name(t) for t in atspi.find_all(self.app, "text")])
        self.assertTrue(atspi.press(atspi.find(self.app, "push button", "Close", READY_SECONDS)))
        atspi.wait_until("the grid closed",
                         lambda: not atspi.find_all(self.app, "table", "Plan") or None,
                         READY_SECONDS)

    def test_the_buses_hold_no_network_socket(self):
        self.table()
        self.assert_no_network_socket_but_the_programs("relvanta-fleet-")


if __name__ == "__main__":
    unittest.main(verbosity=2)
