#!/usr/bin/python3
"""The utility as a screen reader meets it, in the lab: relvanta-utility runs
on a headless Wayland desktop with the AT-SPI accessibility bus
(tests/support/accessibility_session.sh) beside the simulator's three
devices, and everything below is read and done through that bus alone
(tests/support/atspi_reader.py): the device list has a name, the Scan
button is pressed, and the list's rows then show the devices.  The buses
hold unix sockets only: the one network socket in the workstation is the
utility's own.

    test_accessibility_lab.py UTILITY     (RV_SIM names the simulator)
"""
import os
import subprocess
import sys
import unittest

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
sys.path.insert(0, SUPPORT)
import atspi_reader as atspi  # noqa: E402
from program_on_the_bus import DEFAULT_LAB, READY_SECONDS, ProgramOnTheBus  # noqa: E402

UTILITY = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
APP = "relvanta-utility"


class ScreenReaderOnTheMainWindow(ProgramOnTheBus):
    PROGRAM = UTILITY
    APP = APP

    def main_window(self):
        return atspi.find(self.app, "dialog", None, READY_SECONDS)

    def test_the_device_list_is_the_windows_one_list_and_has_a_name(self):
        window = self.main_window()
        self.assertEqual(atspi.role_name(window), "dialog")
        lists = atspi.find_all(window, "list")
        self.assertEqual([atspi.name(found) for found in lists], ["Devices"])
        # The utility runs where it can publish its widgets: a real platform.
        self.assertEqual(os.environ.get("QT_QPA_PLATFORM"), "wayland")

    def test_scan_pressed_through_the_bus_lists_the_devices_in_the_rows(self):
        devices = atspi.find(self.app, "list", "Devices", READY_SECONDS)
        # The utility does not scan by itself: the list starts empty.
        self.assertEqual(atspi.rows(devices), [])
        scan = atspi.find(self.app, "push button", "Scan", READY_SECONDS)
        self.assertIn("Press", atspi.actions(scan))
        self.assertTrue(atspi.press(scan))

        def all_rows():
            rows = atspi.rows(devices)
            return rows if len(rows) == len(DEFAULT_LAB) else None
        rows = atspi.wait_until("three rows in the device list after Scan was pressed", all_rows,
                                READY_SECONDS)
        # Each row: product type, address:port, MAC address, serial number,
        # device name, firmware, tab separated; the devices in the order
        # they answered.
        seen = sorted(tuple(row[0].split("\t")[:5]) for row in rows)
        addresses = os.environ["LAB_DEV_ADDRS"].split()
        expected = sorted(("DoorLock", "%s:10004" % address, mac, serial, name)
                          for address, (name, mac, serial) in zip(addresses, DEFAULT_LAB))
        self.assertEqual(seen, expected)
        # The rows are the list's items, found by their own role too.
        self.assertEqual([[atspi.name(item)] for item in atspi.find_all(self.app, "list item")], rows)
        # The status area, read through the bus as well, says the scan ended.
        status = atspi.wait_until(
            "the status area saying the scan completed",
            lambda: [label for label in atspi.find_all(self.app, "label")
                     if atspi.text(label) == "Scan Complete!"],
            READY_SECONDS)
        self.assertEqual(len(status), 1)

    def test_the_command_line_reads_what_the_library_reads(self):
        # What is there is found at once; what is not, after the wait.
        reader = [sys.executable, os.path.join(SUPPORT, "atspi_reader.py"), "--timeout", "2"]
        devices = atspi.find(self.app, "list", "Devices", READY_SECONDS)
        scan = atspi.find(self.app, "push button", "Scan", READY_SECONDS)
        cases = (
            (["find", APP, "list", "Devices"], 0, "list\tDevices\n"),
            (["find", APP, "push-button", "Scan"], 0, "push button\tScan\n"),
            (["rows", APP, "list", "Devices"], 0,
             "".join("\t".join(row) + "\n" for row in atspi.rows(devices))),
            (["text", APP, "push_button", "Scan"], 0, atspi.text(scan) + "\n"),
            (["wait", APP], 0, ""),
            (["find", APP, "push button", "No Such Button"], 1, ""),
            (["wait", "no-such-program"], 1, ""),
        )
        for arguments, status, output in cases:
            with self.subTest(arguments=arguments):
                done = subprocess.run(reader + arguments, capture_output=True, text=True)
                self.assertEqual((done.returncode, done.stdout), (status, output), done.stderr)
                if status != 0:
                    self.assertIn("atspi_reader: no ", done.stderr)

    def test_the_buses_hold_no_network_socket(self):
        # The reader is connected and the window published: the buses are in
        # use while the sockets are looked at.
        self.main_window()
        self.assert_no_network_socket_but_the_programs("relvanta-utilit")


if __name__ == "__main__":
    unittest.main(verbosity=2)
