"""A program of the project as a screen reader meets it, in the lab: the
simulator's default lab of three devices in the lab's device namespace, and
the program started beside it on the headless Wayland desktop of
accessibility_session.sh, found on the AT-SPI bus.  A test case derives from
ProgramOnTheBus, names the program (PROGRAM, its path; APP, its name on the
bus) and reads and works it through atspi_reader alone.  When the class
ends, the program must still have run, the simulator must end cleanly, and
neither console may hold a sanitizer report.
"""
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import atspi_reader as atspi

SUPPORT = os.path.dirname(os.path.abspath(__file__))
READY_SECONDS = 20
# The simulator's default lab, device by device on the lab's addresses in
# order: name, MAC address, serial number.
DEFAULT_LAB = (
    ("Lobby", "02:52:56:22:10:01", "RV2201001"),
    ("Server Room", "02:52:56:22:10:02", "RV2201002"),
    ("Loading Dock", "02:52:56:22:10:03", "RV2201003"),
)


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


class ProgramOnTheBus(unittest.TestCase):
    PROGRAM = ""
    APP = ""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="rv-a11y-")
        cls.sim = None
        cls.program = None
        cls.sim_control = os.path.join(cls.work, "sim.sock")
        cls.sim_console = open(os.path.join(cls.work, "sim.log"), "w")
        cls.program_console = open(os.path.join(cls.work, "program.log"), "w")
        try:
            cls.start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start(cls):
        for what, value in (("the program", cls.PROGRAM), ("RV_SIM", os.environ.get("RV_SIM", "")),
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
        cls.program = subprocess.Popen([cls.PROGRAM], stdout=cls.program_console,
                                       stderr=subprocess.STDOUT, cwd=cls.work)
        cls.app = atspi.wait_for_application(cls.APP, READY_SECONDS)

    @classmethod
    def console(cls, name):
        with open(os.path.join(cls.work, name), errors="replace") as f:
            return f.read()[-4000:]

    @classmethod
    def tearDownClass(cls):
        problems = []
        if cls.program is not None:
            # The program is ended by TERM's default action, as a session
            # ending would; until then it must have run on.
            status = cls.program.poll()
            if status is not None:
                problems.append("%s ended by itself with %s: %s"
                                % (cls.APP, status, cls.console("program.log")))
            cls.program.terminate()
            try:
                cls.program.wait(10)
            except subprocess.TimeoutExpired:
                cls.program.kill()
                cls.program.wait()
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
        cls.program_console.close()
        for console in ("sim.log", "program.log"):
            report = sanitizer_report(os.path.join(cls.work, console))
            if report:
                problems.append("a sanitizer report in %s:\n%s" % (console, report))
        shutil.rmtree(cls.work, ignore_errors=True)
        if problems:
            raise AssertionError("; ".join(problems))

    def assert_no_network_socket_but_the_programs(self, process_name):
        """The buses hold unix sockets only; nothing in the workstation but
        the program (its name as ss shows it, cut to 15 characters) has a
        network socket, and nothing listens on TCP."""
        for variable in ("DBUS_SESSION_BUS_ADDRESS", "RV_ACCESSIBILITY_BUS"):
            self.assertTrue(os.environ.get(variable, "").startswith("unix:"),
                            "%s=%r" % (variable, os.environ.get(variable)))
        strangers = [line for line in network_sockets() if '"%s"' % process_name not in line]
        self.assertEqual(strangers, [])
        listening = [line for line in network_sockets() if line.startswith("tcp") and "LISTEN" in line]
        self.assertEqual(listening, [])
