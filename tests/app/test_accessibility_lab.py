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
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

UTILITY = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
sys.path.insert(0, SUPPORT)
import atspi_reader as atspi  # noqa: E402

APP = "relvanta-utility"
# The simulator's default lab, device by device on the lab's addresses in
# order: name, MAC address, serial number.
DEFAULT_LAB = (
    ("Lobby", "02:52:56:22:10:01", "RV2201001"),
    ("Server Room", "02:52:56:22:10:02", "RV2201002"),
    ("Loading Dock", "02:52:56:22:10:03", "RV2201003"),
)
READY_SECONDS = 20


def control(path, line):
    """The simulator's answer to one control line, up to its closing "ok"."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.settimeout(READY_SECONDS)
        conn.connect(path)
        conn.sendall((line + "\n").encode())
        answer = b""
        while not (answer.endswith(b"ok\n") or b"error:" in answer):
            chunk = conn.recv(4096)
            if not chunk:
                break
            answer += chunk
    return answer.decode(errors="replace")


def simulator_answers(path):
    try:
        return control(path, "list").endswith("ok\n")
    except OSError:
        return False


def sanitizer_report(path):
    """The sanitizer report in a program's console, "" when it holds none
    (as the tests' shell helpers judge a console)."""
    done = subprocess.run(["bash", "-c", '. "$1" && sanitizer_report "$2"', "sanitizer_report",
                           os.path.join(SUPPORT, "lab_processes.sh"), path],
                          capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else ""


def network_sockets():
    """The workstation's TCP and UDP sockets, one line each with its process."""
    done = subprocess.run(["ss", "-H", "-t", "-u", "-a", "-n", "-p"], capture_output=True, text=True,
                          check=True)
    return [line for line in done.stdout.splitlines() if line.strip()]


class ScreenReaderOnTheMainWindow(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="rv-a11y-")
        cls.sim = None
        cls.utility = None
        cls.sim_control = os.path.join(cls.work, "sim.sock")
        cls.sim_console = open(os.path.join(cls.work, "sim.log"), "w")
        cls.utility_console = open(os.path.join(cls.work, "utility.log"), "w")
        try:
            cls.start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start(cls):
        for what, value in (("the utility", UTILITY), ("RV_SIM", os.environ.get("RV_SIM", "")),
                            ("the lab", os.environ.get("LAB_DEV_NS", "")),
                            ("the accessibility bus", os.environ.get("RV_ACCESSIBILITY_BUS", ""))):
            if not value:
                raise AssertionError("no %s given: run through ctest (lab.sh and "
                                     "accessibility_session.sh)" % what)
        here = subprocess.run(["ip", "netns", "identify", str(os.getpid())], capture_output=True,
                              text=True).stdout.strip()
        if here != os.environ.get("LAB_WS_NS"):
            raise AssertionError("not in the lab's workstation namespace (in %r)" % here)
        cls.sim = subprocess.Popen(
            ["ip", "netns", "exec", os.environ["LAB_DEV_NS"], os.environ["RV_SIM"], "--default-lab",
             "--no-stdin", "--quiet", "--control", cls.sim_control],
            stdout=cls.sim_console, stderr=subprocess.STDOUT, cwd=cls.work)
        deadline = time.monotonic() + READY_SECONDS
        while not simulator_answers(cls.sim_control):
            if cls.sim.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("the simulator did not come up: %s" % cls.console("sim.log"))
            time.sleep(0.1)
        cls.utility = subprocess.Popen([UTILITY], stdout=cls.utility_console,
                                       stderr=subprocess.STDOUT, cwd=cls.work)
        cls.app = atspi.wait_for_application(APP, READY_SECONDS)

    @classmethod
    def console(cls, name):
        with open(os.path.join(cls.work, name), errors="replace") as f:
            return f.read()[-4000:]

    @classmethod
    def tearDownClass(cls):
        problems = []
        if cls.utility is not None:
            # The utility is ended by TERM's default action, as a session
            # ending would; until then it must have run on.
            status = cls.utility.poll()
            if status is not None:
                problems.append("the utility ended by itself with %s: %s"
                                % (status, cls.console("utility.log")))
            cls.utility.terminate()
            try:
                cls.utility.wait(10)
            except subprocess.TimeoutExpired:
                cls.utility.kill()
                cls.utility.wait()
        if cls.sim is not None:
            cls.sim.terminate()
            try:
                status = cls.sim.wait(10)
            except subprocess.TimeoutExpired:
                cls.sim.kill()
                status = "killed, as it did not end on TERM"
            if status != 0:
                problems.append("the simulator ended with %s: %s" % (status, cls.console("sim.log")))
        cls.sim_console.close()
        cls.utility_console.close()
        for console in ("sim.log", "utility.log"):
            report = sanitizer_report(os.path.join(cls.work, console))
            if report:
                problems.append("a sanitizer report in %s:\n%s" % (console, report))
        shutil.rmtree(cls.work, ignore_errors=True)
        if problems:
            raise AssertionError("; ".join(problems))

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
        for variable in ("DBUS_SESSION_BUS_ADDRESS", "RV_ACCESSIBILITY_BUS"):
            self.assertTrue(os.environ.get(variable, "").startswith("unix:"),
                            "%s=%r" % (variable, os.environ.get(variable)))
        # The reader is connected and the window published: the buses are in
        # use while the sockets are looked at.
        self.main_window()
        strangers = [line for line in network_sockets() if '"relvanta-utilit"' not in line]
        self.assertEqual(strangers, [])
        listening = [line for line in network_sockets() if line.startswith("tcp") and "LISTEN" in line]
        self.assertEqual(listening, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
