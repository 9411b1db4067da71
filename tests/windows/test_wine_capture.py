"""Capture runs of the Windows exe under wine against a simulated OLT
(snmpsim serving tools/simolt data on UDP port 161 of the suite's network of
each exe, sensor_calls.OLT_NETWORKS): Winsock
requests, the lock stamp with the Windows zone text, report files replaced
over older ones, the freshness window on both sides of five minutes, and
readers printing a report while a capture replaces it, one signal capture
and one health capture."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import wine
from sensor_calls import SimulatedOlt, olt_address
from wine import WineTest

# The suite of each exe has a network of its own, so both may run at once.
SUITE = "wine_capture_" + ("wine32" if os.environ.get("WINEARCH") == "win32" else "wine64")

COMMUNITY = "olt-wine"

# Two slots with PONs out of order, every status code, a slot above 16, and
# walk order unlike slot order.
FIRST = {"onus": [
    {"slot": 3, "pon": 12, "onu": 1, "status": 1, "row": 7},
    {"slot": 3, "pon": 2, "onu": 7, "status": 0, "row": 8},
    {"slot": 3, "pon": 2, "onu": 8, "status": 1, "row": 2},
    {"slot": 1, "pon": 4, "onu": 9, "status": 1, "row": 1},
    {"slot": 1, "pon": 1, "onu": 1, "status": 3, "row": 31},
    {"slot": 1, "pon": 1, "onu": 2, "status": 4, "row": 32},
    {"slot": 1, "pon": 1, "onu": 3, "status": 2, "row": 33},
    {"slot": 20, "pon": 5, "onu": 100, "status": 1, "row": 50},
]}

# A few hundred ONUs over several GET batches: a capture long enough for
# readers to overlap it.
LARGER = {"grid": {"slots": [1, 3, 5], "pons": 8, "onus_per_pon": 40,
                   "status_cycle": [1, 0, 1, 3, 1, 4]}}


# Receive powers of every kind: readings, one below -27 dBm, out of range, not
# an INTEGER, an ONU that is not ONLINE; slot 2 has no reading at all.
SIGNAL = {"onus": [
    {"slot": 1, "pon": 1, "onu": 1, "rx_power": -1925},
    {"slot": 1, "pon": 1, "onu": 2, "rx_power": -2743},
    {"slot": 1, "pon": 3, "onu": 1, "rx_power": -5},
    {"slot": 1, "pon": 3, "onu": 2, "rx_power": -6000},
    {"slot": 1, "pon": 3, "onu": 3, "rx_power_raw": "4|-19"},
    {"slot": 1, "pon": 4, "onu": 1, "status": 3, "rx_power": -1000},
    {"slot": 2, "pon": 1, "onu": 1},
]}


# Health tables with something wrong in each: a card down, a PON down with
# its ONUs, a busy management card, a temperature over the limit.
HEALTH = {"health": {"grid": {"slots": [1, 2, 3], "pons": 4, "onus_per_pon": 16,
                              "management_slots": [9]},
                     "line_cards": [{"slot": 2, "status": 0}],
                     "management_cards": [{"slot": 9, "cpu": 8750}],
                     "pons": [{"slot": 3, "pon": 2, "link": 0}], "temperature": 58}}


def simolt():
    sys.path.insert(0, os.path.join(wine.REPO, "tools", "simolt"))
    import simolt as module
    return module


class SimulatedOlts:
    """Simulated OLTs (sensor_calls.SimulatedOlt), one per address, for the
    whole test class."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="oltsensor-wine-agents-")
        self.olts = []

    def start(self, address, desc):
        olt = SimulatedOlt(wine.REPO, self.root, address, COMMUNITY)
        self.olts.append(olt)
        olt.start(desc)

    def stop_all(self):
        for olt in self.olts:
            try:
                olt.stop()
            except subprocess.SubprocessError:
                pass  # the others still stop, and the folder goes
        shutil.rmtree(self.root, ignore_errors=True)


class CaptureTest(WineTest):
    ADDRESS = olt_address(SUITE, 1)         # serves FIRST
    LARGE_ADDRESS = olt_address(SUITE, 2)   # serves LARGER
    SIGNAL_ADDRESS = olt_address(SUITE, 3)  # serves SIGNAL
    HEALTH_ADDRESS = olt_address(SUITE, 4)  # serves HEALTH

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.olts = SimulatedOlts()
        try:
            cls.olts.start(cls.ADDRESS, FIRST)
            cls.olts.start(cls.LARGE_ADDRESS, LARGER)
            cls.olts.start(cls.SIGNAL_ADDRESS, SIGNAL)
            cls.olts.start(cls.HEALTH_ADDRESS, HEALTH)
        except BaseException:
            cls.olts.stop_all()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.olts.stop_all()

    def args(self, address, kind="onlineolt", slot=None):
        result = ["-address", address, "-community", COMMUNITY, "-type", kind]
        return result + (["-slot", str(slot)] if slot is not None else [])

    def expected(self, desc, address):
        return {name: doc.encode() for name, doc in
                simolt().expected_reports(desc, address).items()}

    def assert_stamped(self, address, run):
        """The lock file holds the second at which the run began, in the
        run's zone, with the Windows build's zone text."""
        content = self.read_file(simolt().lock_file_name(address)).decode()
        seconds = range(int(run.started), int(run.ended) + 1)
        self.assertIn(content, [wine.lock_stamp_at(s, run.tz) for s in seconds])
        mtime = os.stat(self.path(simolt().lock_file_name(address))).st_mtime
        self.assertTrue(int(run.started) <= mtime <= run.ended + 1, (mtime, run))

    def test_capture_writes_every_report_and_prints_the_one_asked(self):
        expected = self.expected(FIRST, self.ADDRESS)
        lock = simolt().lock_file_name(self.ADDRESS)
        run = self.run_exe(*self.args(self.ADDRESS, "onlineslot", 3))
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err, b"")
        self.assertEqual(run.out, expected[simolt().slot_file_name(self.ADDRESS, 3)] + b"\n")
        self.assert_stamped(self.ADDRESS, run)
        # Exactly the reports, the lock and the capture's outcome: no
        # temporary file left behind.
        outcome = simolt().capture_file_name(self.ADDRESS)
        history = simolt().history_file_name(self.ADDRESS)
        self.assertEqual(self.files(),
                         sorted(list(expected) + [lock, outcome, history]))
        self.assertRegex(self.read_file(outcome), rb"^completed \d+\n\Z")
        for name, document in expected.items():
            self.assertEqual(self.read_file(name), document, name)

        # Inside the window the other report kinds print what was stored.
        before = self.snapshot()
        for args, name in ((self.args(self.ADDRESS), simolt().olt_file_name(self.ADDRESS)),
                           (self.args(self.ADDRESS, "onlineslot", 1),
                            simolt().slot_file_name(self.ADDRESS, 1))):
            run = self.run_exe(*args)
            self.assertEqual((run.status, run.out, run.err), (0, expected[name] + b"\n", b""))
        self.assertEqual(self.snapshot(), before)

    def test_signal_capture(self):
        # The signal reports, their stamp and their capture's outcome, nothing
        # of the five-minute capture; within 30 minutes the stored reports
        # are printed.
        address = self.SIGNAL_ADDRESS
        expected = {name: doc.encode() for name, doc in
                    simolt().expected_signal_reports(SIGNAL, address).items()}
        stamp = simolt().signal_stamp_file_name(address)
        run = self.run_exe(*self.args(address, "signalslot", 1))
        self.assertEqual((run.status, run.err), (0, b""), run)
        self.assertEqual(run.out, expected[simolt().signal_slot_file_name(address, 1)] + b"\n")
        outcome = simolt().signal_capture_file_name(address)
        self.assertEqual(self.files(), sorted(list(expected) + [stamp, outcome]))
        self.assertRegex(self.read_file(outcome), rb"^completed \d+\n\Z")
        for name, document in expected.items():
            self.assertEqual(self.read_file(name), document, name)
        seconds = range(int(run.started), int(run.ended) + 1)
        self.assertIn(self.read_file(stamp).decode(),
                      [wine.lock_stamp_at(s, run.tz) for s in seconds])
        before = self.snapshot()
        for args, name in ((self.args(address, "signalolt"), simolt().signal_olt_file_name(address)),
                           (self.args(address, "signalslot", 2),
                            simolt().signal_slot_file_name(address, 2))):
            run = self.run_exe(*args)
            self.assertEqual((run.status, run.out, run.err), (0, expected[name] + b"\n", b""))
        self.assertEqual(self.snapshot(), before)

    def test_health_capture(self):
        # The health report, its stamp and its capture's outcome, nothing of
        # the other captures; within five minutes the stored report is
        # printed.
        address = self.HEALTH_ADDRESS
        expected = {name: doc.encode() for name, doc in
                    simolt().expected_health_report(HEALTH, address).items()}
        name = simolt().health_file_name(address)
        stamp = simolt().health_stamp_file_name(address)
        outcome = simolt().health_capture_file_name(address)
        run = self.run_exe(*self.args(address, "healtholt"))
        self.assertEqual((run.status, run.err), (0, b""), run)
        self.assertEqual(run.out, expected[name] + b"\n")
        self.assertEqual(self.files(), sorted([name, stamp, outcome]))
        self.assertRegex(self.read_file(outcome), rb"^completed \d+\n\Z")
        self.assertEqual(self.read_file(name), expected[name])
        seconds = range(int(run.started), int(run.ended) + 1)
        self.assertIn(self.read_file(stamp).decode(),
                      [wine.lock_stamp_at(s, run.tz) for s in seconds])
        before = self.snapshot()
        run = self.run_exe(*self.args(address, "healtholt"))
        self.assertEqual((run.status, run.out, run.err), (0, expected[name] + b"\n", b""))
        self.assertEqual(self.snapshot(), before)

    def test_stale_lock_replaces_longer_old_reports(self):
        # Old reports longer than the new ones: a replacement must leave no
        # tail of the old bytes. A slot that is not on the OLT any more keeps
        # its old file. Five minutes and ten seconds is past the window.
        expected = self.expected(FIRST, self.ADDRESS)
        old = b"<?xml version=\"1.0\"?><prtg>" + b"<old/>" * 500 + b"</prtg>"
        for name in expected:
            self.write_file(name, old)
        gone = simolt().slot_file_name(self.ADDRESS, 7)
        self.write_file(gone, old)
        self.write_file(simolt().lock_file_name(self.ADDRESS), b"old stamp", age=310)
        run = self.run_exe(*self.args(self.ADDRESS))
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.err, b"")
        self.assertEqual(run.out, expected[simolt().olt_file_name(self.ADDRESS)] + b"\n")
        self.assert_stamped(self.ADDRESS, run)
        for name, document in expected.items():
            self.assertEqual(self.read_file(name), document, name)
        self.assertEqual(self.read_file(gone), old)
        self.assertEqual(self.files(),
                         sorted(list(expected) + [gone, simolt().lock_file_name(self.ADDRESS),
                                                  simolt().capture_file_name(self.ADDRESS),
                                                  simolt().history_file_name(self.ADDRESS)]))

    def test_lock_stamp_zone_text(self):
        # The zone text is the offset in tz data's numeric form; zones with
        # and without minutes, both hemispheres' summer time.
        lock = simolt().lock_file_name(self.ADDRESS)
        for tz in ("UTC", "America/Sao_Paulo", "Asia/Kathmandu", "Asia/Kolkata",
                   "Europe/Berlin", "Australia/Sydney"):
            with self.subTest(tz=tz):
                if os.path.exists(self.path(lock)):
                    os.unlink(self.path(lock))
                run = self.run_exe(*self.args(self.ADDRESS), tz=tz)
                self.assertEqual(run.status, 0, run)
                self.assertEqual(run.err, b"")
                self.assert_stamped(self.ADDRESS, run)

    def test_report_file_that_cannot_be_written(self):
        # A directory standing at the name of slot 3's report: the rename
        # over it fails and is logged, the other reports are written, and no
        # temporary file stays.
        expected = self.expected(FIRST, self.ADDRESS)
        blocked = simolt().slot_file_name(self.ADDRESS, 3)
        lock = simolt().lock_file_name(self.ADDRESS)
        os.mkdir(self.path(blocked))
        run = self.run_exe(*self.args(self.ADDRESS, "onlineslot", 1))
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.out, expected[simolt().slot_file_name(self.ADDRESS, 1)] + b"\n")
        # The line names the file and Windows' reason with its code.
        lines = run.err.decode("utf-8", "replace").split("\n")
        self.assertEqual(len(lines), 2, run)
        self.assertRegex(lines[0], r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Erro gerando arquivo onlineslot "
                         r"%s: \S.* \(\d+\)$" % re.escape(blocked))
        self.assertEqual(self.files(),
                         sorted(list(expected) + [lock, simolt().capture_file_name(self.ADDRESS),
                                                  simolt().history_file_name(self.ADDRESS)]))
        self.assertTrue(os.path.isdir(self.path(blocked)))
        for name, document in expected.items():
            if name != blocked:
                self.assertEqual(self.read_file(name), document, name)

    def test_lock_file_that_cannot_be_written(self):
        # A directory at the lock file's name, old, so a capture is due: the
        # stamp cannot be written, and without it every call would read the
        # OLT, so the call ends before it does and writes nothing.
        lock = simolt().lock_file_name(self.ADDRESS)
        os.mkdir(self.path(lock))
        t = time.time() - 400
        os.utime(self.path(lock), (t, t))
        run = self.run_exe(*self.args(self.ADDRESS, "onlineslot", 1))
        self.assertEqual(run.status, 1, run)
        self.assertIn(b"<error>1</error><text>Erro gerando arquivo de lock ", run.out)
        lines = run.err.decode("utf-8", "replace").split("\n")
        self.assertEqual(len(lines), 2, run)
        # The reason is Windows' text with its code, "Access is denied. (5)".
        self.assertRegex(lines[0], r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Erro gerando arquivo de lock "
                         r"%s: rename %s: \S.* \(\d+\)$" % (re.escape(lock), re.escape(lock)))
        self.assertEqual(self.files(), [lock])

    def test_readers_during_a_capture_see_whole_documents(self):
        # Sensors of other slots start while a capture replaces the report
        # files they print: each prints either the old document (with the
        # note of a capture under way, while it holds its lock) or the new
        # one, whole; and the capture's renames are not refused because a
        # reader has the file open.
        address = self.LARGE_ADDRESS
        expected = self.expected(LARGER, address)
        name = simolt().olt_file_name(address)
        old = b"<?xml version=\"1.0\"?><prtg><old/></prtg>"
        # A capture that wine failed tells nothing: the scene is set again.
        for attempt in range(1, wine.ATTEMPTS + 1):
            capture, readers = self.capture_with_readers(address, expected, old)
            failure = wine.wine_failure(capture)
            if failure is None or attempt == wine.ATTEMPTS:
                break
            wine.note("attempt %d of %d of the capture failed in wine, not in the exe (%s); "
                      "setting the scene again" % (attempt, wine.ATTEMPTS, failure))
        self.assertEqual((capture.status, capture.out, capture.err),
                         (0, expected[name] + b"\n", b""))
        # A reader that finds the capture's lock held prints the old report
        # with a note that a new capture is under way: never a red sensor.
        noted = re.compile(re.escape(old[:-len(b"</prtg>")]) +
                           rb"<text>Uma nova captura est\xc3\xa1 em andamento desde [0-9/: ]+: estas "
                           rb"s\xc3\xa3o as leituras da anterior</text></prtg>\n\Z")
        for run in readers:
            self.assertEqual(run.status, 0, run)
            self.assertEqual(run.err, b"")
            if not noted.match(run.out):
                self.assertIn(run.out, (old + b"\n", expected[name] + b"\n"))
        for report, document in expected.items():
            self.assertEqual(self.read_file(report), document, report)

    def capture_with_readers(self, address, expected, old):
        """Old reports and a stale lock, then a capture and readers started
        while it runs: the capture's Run and the readers' Runs."""
        for report in expected:
            self.write_file(report, old)
        lock = simolt().lock_file_name(address)
        self.write_file(lock, b"old stamp", age=400)
        stale_stamp = self.read_file(lock)

        wine.start_server()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            started = time.time()
            capture = self.start_command([wine.LOADER, wine.EXE, *self.args(address)],
                                         "America/Sao_Paulo", out, err)
            self.addCleanup(lambda: capture.poll() is None and capture.kill())
            deadline = time.time() + 60
            while self.read_file(lock) == stale_stamp and time.time() < deadline:
                time.sleep(0.01)
            # At least one reader, however fast the capture was. Readers run
            # on the directory as the capture leaves it.
            readers = [self.run_exe(*self.args(address), restore=False)]
            while capture.poll() is None and time.time() < deadline:
                readers.append(self.run_exe(*self.args(address), restore=False))
            status = wine.wait_or_kill(capture, 120)
            out.seek(0)
            err.seek(0)
            run = wine.Run(status, out.read(), err.read(), started, time.time(),
                           "America/Sao_Paulo")
        return run, readers

if __name__ == "__main__":
    wine.main()
