"""One capture at a time, and the calls beside it: the built sensor against
the scripted OLT (fault_olt.py), which logs every request it receives.

A capture holds the operating system's lock on "olt_<address>.lck" (the
signal capture on "olt_<address>_signal.lck") from before it looks at its
stamp until its outcome is written. A call that cannot take the lock does
not capture: beside a running capture it prints the stored report, status
0, with a note that a new reading is under way (after the document's own
text, where it has one), or, once the capture has held the lock past its
window, that it may hang and what to do. The lock goes with the
process: a capture that is killed leaves none, and the next call says that
capture has not completed."""
import datetime
import os
import re
import signal
import subprocess
import time
import xml.etree.ElementTree as ElementTree
import zoneinfo

import harness
from fault_olt import INDEX_COLUMN, STATUS_COLUMN, FaultAgent, whole_olt
from harness import EndToEnd

ADDRESS = harness.olt_address(86)
OLT = {"onus": [{"slot": 1, "pon": 1, "onu": 1, "status": 1},
                {"slot": 1, "pon": 2, "onu": 1, "status": 0},
                {"slot": 3, "pon": 1, "onu": 2, "status": 3}]}
CALLS = [("onlineslot", 1), ("onlineslot", 3), ("onlineolt", None), ("statusslot", 3),
         ("statusolt", None)]
SIGNAL_COLUMN = "1.3.6.1.4.1.5875.800.3.9.3.3.1.6"


def report_name(kind, slot):
    return {"onlineslot": lambda: harness.simolt.slot_file_name(ADDRESS, slot),
            "onlineolt": lambda: harness.simolt.olt_file_name(ADDRESS),
            "statusslot": lambda: harness.simolt.status_slot_file_name(ADDRESS, slot),
            "statusolt": lambda: harness.simolt.status_olt_file_name(ADDRESS)}[kind]()


class CaptureLock(EndToEnd):
    def setUp(self):
        super().setUp()
        self.log = os.path.join(self.agents_root, "requests.log")
        self.olt = FaultAgent(self.agents_root, ADDRESS, log=self.log)
        self.addCleanup(self.olt.stop)
        self.community = "lock-%s" % self._testMethodName[-20:]

    def args(self, kind, slot=None):
        return self.capture_args(ADDRESS, kind, slot, community=self.community)

    def call(self, kind, slot=None):
        return self.run_sensor(*self.args(kind, slot))

    def walks_begun(self, root=INDEX_COLUMN):
        """How many walks of `root` began: a capture's first request."""
        if not os.path.exists(self.log):
            return 0
        with open(self.log) as f:
            return sum(1 for line in f
                       if "pdu=GetBulkRequest" in line and re.search(r" oids=%s " % re.escape(root),
                                                                     line))

    def outcome_state(self, name):
        try:
            return self.read_file(name).split(b" ")[0].decode()
        except FileNotFoundError:
            return None

    def start_hanging_capture(self, kind, slot, outcome_file):
        """Starts a call of `kind` that captures and waits for an answer the
        OLT never gives (30 s): a capture running; returns the process once
        its outcome says "started"."""
        self.olt.scenario(self.community, {})
        sensor = self.start_sensor(*self.args(kind, slot))
        self.addCleanup(lambda: sensor.poll() is None and (sensor.kill(), sensor.communicate()))
        deadline = time.time() + 20
        while self.outcome_state(outcome_file) != "started":
            self.assertLess(time.time(), deadline, "the capture did not start")
            self.assertIsNone(sensor.poll())
            time.sleep(0.02)
        return sensor

    def test_calls_started_together_capture_once(self):
        for trial in range(5):
            with self.subTest(trial=trial):
                for name in os.listdir(self.dir):
                    os.unlink(self.path(name))
                self.olt.scenario(self.community, whole_olt(OLT))
                before = self.walks_begun()
                sensors = [subprocess.Popen([harness.SENSOR, *self.args("onlineolt")],
                                            cwd=self.dir, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE) for _ in range(6)]
                results = [s.communicate(timeout=60) + (s.returncode,) for s in sensors]
                self.assertEqual(self.walks_begun() - before, 1, "captures of 6 calls at once")
                # The capturing call prints the report; the others found no
                # report yet, or the new one: none of them failed.
                self.assertEqual([r[2] for r in results], [0] * 6, results)
                self.assertEqual(self.outcome_state(harness.simolt.capture_file_name(ADDRESS)),
                                 "completed")

    def test_calls_beside_a_running_capture_print_the_stored_report(self):
        self.olt.scenario(self.community, whole_olt(OLT))
        self.assert_printed(self.call("onlineolt"), harness.simolt.expected_reports(
            OLT, ADDRESS)[harness.simolt.olt_file_name(ADDRESS)])
        self.set_age(harness.simolt.lock_file_name(ADDRESS), 301)
        expected = harness.simolt.expected_reports(OLT, ADDRESS)
        sensor = self.start_hanging_capture("onlineslot", 1,
                                            harness.simolt.capture_file_name(ADDRESS))
        stamp = os.stat(self.path(harness.simolt.lock_file_name(ADDRESS))).st_mtime
        for kind, slot in CALLS:
            with self.subTest(kind=kind, slot=slot):
                run = self.call(kind, slot)
                note = ("Uma nova captura está em andamento desde %s: estas são as leituras "
                        "da anterior" % self.local(stamp, run)).encode()
                self.assertEqual((run.status, run.err), (0, ""), run)
                self.assertEqual(run.out, self.with_note(expected[report_name(kind, slot)], note))
                ElementTree.fromstring(run.out)
        self.assertEqual(self.walks_begun(), 2, "a call beside the capture read the OLT")
        # Past its window the capture has held its lock that long: the calls
        # beside it say it may hang, and what to do.
        held = self.set_age(harness.simolt.lock_file_name(ADDRESS), 301)
        for kind, slot in [("onlineolt", None), ("statusolt", None)]:
            with self.subTest(kind=kind, held=True):
                run = self.call(kind, slot)
                note = ("A captura da OLT %s detém o seu lock desde %s e pode estar travada: se "
                        "não terminar, encerre o processo oltsensor desta OLT"
                        % (ADDRESS, self.local(held, run))).encode()
                self.assertEqual((run.status, run.err), (0, ""), run)
                self.assertEqual(run.out, self.with_note(expected[report_name(kind, slot)], note))
        self.assertEqual(self.walks_begun(), 2, "a call beside the held lock read the OLT")
        # The stamp as the capture wrote it, so that the next call after the
        # kill below finds its window still running.
        os.utime(self.path(harness.simolt.lock_file_name(ADDRESS)), (stamp, stamp))
        # Killed, as PRTG kills a sensor at its timeout: the lock goes with
        # it, and the next call says the capture did not complete.
        sensor.send_signal(signal.SIGKILL)
        sensor.communicate(timeout=10)
        run = self.call("onlineolt")
        self.assertEqual(run.status, 1, run)
        self.assertIn("iniciada em %s não terminou" % self.local(stamp, run),
                      run.out.decode())
        self.assertEqual(self.walks_begun(), 2)

    def test_signal_calls_beside_a_running_signal_capture_print_the_stored_report(self):
        # The status walk names the ONLINE ONU, whose receive power the OLT
        # gives.
        position = (1 << 25) | (1 << 19) | (1 << 8)
        self.olt.scenario(self.community, {
            "walk": [["%s.%d" % (STATUS_COLUMN, position), "int", 1]],
            "table": {"%s.%d" % (SIGNAL_COLUMN, position): ["int", -2150]}})
        first = self.call("signalolt")
        self.assertEqual(first.status, 0, first)
        self.assertIn(b"<channel>Weakest</channel>", first.out)
        self.set_age(harness.simolt.signal_stamp_file_name(ADDRESS), 30 * 60 + 1)
        stored = self.read_file(harness.simolt.signal_olt_file_name(ADDRESS))
        sensor = self.start_hanging_capture("signalolt", None,
                                            harness.simolt.signal_capture_file_name(ADDRESS))
        stamp = os.stat(self.path(harness.simolt.signal_stamp_file_name(ADDRESS))).st_mtime
        run = self.call("signalolt")
        self.assertEqual((run.status, run.err), (0, ""), run)
        self.assertNotIn(b"<text>", stored)
        note = ("<text>Uma nova captura do sinal está em andamento desde %s: estas são as "
                "leituras da anterior</text>" % self.local(stamp, run)).encode()
        self.assertEqual(run.out, stored.replace(b"</prtg>", note + b"</prtg>") + b"\n")
        sensor.send_signal(signal.SIGKILL)
        sensor.communicate(timeout=10)
        run = self.call("signalolt")
        self.assertEqual(run.status, 1, run)
        self.assertIn("A captura do sinal da OLT %s iniciada em" % ADDRESS, run.out.decode())

    def test_a_fifo_at_the_stamp_holds_off_nothing(self):
        # A FIFO made now is no stamp: the capture is due, and the stamp
        # replaces it.
        os.mkfifo(self.path(harness.simolt.lock_file_name(ADDRESS)))
        self.olt.scenario(self.community, whole_olt(OLT))
        run = self.call("onlineolt")
        self.assert_printed(run, harness.simolt.expected_reports(OLT, ADDRESS)[
            harness.simolt.olt_file_name(ADDRESS)])
        self.assertEqual(self.walks_begun(), 1)
        self.assertTrue(os.path.isfile(self.path(harness.simolt.lock_file_name(ADDRESS))))

    def with_note(self, report, note):
        """`report` as a call beside a capture prints it: `note` after the
        document's own text (the state reports'), or as its text."""
        report = report.encode() if isinstance(report, str) else report
        if b"<text>" in report:
            return report.replace(b"</text>", b"; " + note + b"</text>", 1) + b"\n"
        return report.replace(b"</prtg>", b"<text>" + note + b"</text></prtg>") + b"\n"

    def local(self, epoch, run):
        t = datetime.datetime.fromtimestamp(int(epoch), zoneinfo.ZoneInfo(run.tz))
        return t.strftime("%Y/%m/%d %H:%M:%S")


if __name__ == "__main__":
    harness.main()
