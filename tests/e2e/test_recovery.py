"""Sensors that recover as fast as the OLT: sequences of calls with aged
stamps. A capture that failed is tried again a minute after its stamp (the
signal capture five minutes after), not before, and the calls in between say
so with the time of the next try; a capture that completed holds off the
next for its whole window. The sensors of a new OLT started at once wait
for the first capture instead of answering that there is no report.

The failing OLT is the scripted one (fault_olt.py), whose request log shows
which calls read it; the new OLT is served by snmpsim."""
import datetime
import os
import re
import subprocess
import time
import zoneinfo

import harness
from fault_olt import FaultAgent, whole_olt
from harness import EndToEnd, error_text

FAILING = harness.olt_address(1)
NEW_OLT = harness.olt_address(2)
OLT = {"onus": [{"slot": 1, "pon": 1, "onu": 1, "status": 1},
                {"slot": 1, "pon": 2, "onu": 1, "status": 0}]}
BACK = {"onus": [dict(o, status=1) for o in OLT["onus"]]}
GENERR = "Erro capturando AuthList: agent answered genErr (5) at index 1; OLT " + FAILING


class FailedCaptureRetry(EndToEnd):
    def setUp(self):
        super().setUp()
        self.log = os.path.join(self.agents_root, "requests.log")
        self.olt = FaultAgent(self.agents_root, FAILING, log=self.log)
        self.addCleanup(self.olt.stop)
        self.community = "retry-%s" % self._testMethodName[-20:]

    def call(self, kind, slot=None):
        return self.run_sensor(*self.capture_args(FAILING, kind, slot, community=self.community))

    def requests(self):
        """How many requests the OLT has received."""
        if not os.path.exists(self.log):
            return 0
        with open(self.log) as f:
            return sum(1 for _ in f)

    def local(self, epoch, run):
        return datetime.datetime.fromtimestamp(epoch, zoneinfo.ZoneInfo(run.tz)).strftime(
            "%Y/%m/%d %H:%M:%S")

    def outcome(self, name):
        content = self.read_file(name).decode("utf-8")
        m = re.match(r"^(started|failed|completed) (\d+)\n(?:(.+)\n)?\Z", content)
        self.assertIsNotNone(m, content)
        return m.group(1), int(m.group(2)), m.group(3)

    def stamp_time(self, name):
        return os.stat(self.path(name)).st_mtime

    def test_a_failed_capture_is_tried_again_after_a_minute_not_before(self):
        lock = harness.simolt.lock_file_name(FAILING)
        outcome = harness.simolt.capture_file_name(FAILING)
        olt_report = harness.simolt.olt_file_name(FAILING)
        self.olt.scenario(self.community, whole_olt(OLT))
        self.assert_printed(self.call("onlineolt"),
                            harness.simolt.expected_reports(OLT, FAILING)[olt_report])
        # The window has passed; the OLT reboots and answers genErr.
        self.set_age(lock, 301)
        self.olt.scenario(self.community, {"walk_error": [5, 1]})
        run = self.call("statusolt")
        self.assert_error_document(run, 1, GENERR)
        self.assertEqual(self.outcome(outcome)[0], "failed")
        failed = self.outcome(outcome)
        # Back again. Within the minute no call reads it: each says that the
        # capture failed and when the next try is, a minute after the stamp.
        self.olt.scenario(self.community, whole_olt(BACK))
        asked = self.requests()
        for age, kind, slot in [(10, "onlineslot", 1), (35, "statusslot", 1),
                                (55, "onlineolt", None)]:
            with self.subTest(age=age):
                stamp = self.set_age(lock, age)
                run = self.call(kind, slot)
                said = ("A captura da OLT %s falhou em %s: %s; a próxima leitura é em %s"
                        % (FAILING, self.local(failed[1], run), GENERR,
                           self.local(int(stamp) + 60, run)))
                self.assertEqual(run.status, 1, run)
                self.assert_log_lines(run, [said])
                self.assertEqual(error_text(run.out), said)
                self.assertEqual(self.requests(), asked, "the OLT was read within the minute")
                self.assertEqual(self.outcome(outcome), failed)
        # A minute after the stamp the next call reads it, and every sensor
        # has its new reports.
        self.set_age(lock, 61)
        expected = harness.simolt.expected_reports(BACK, FAILING, history_text="")
        run = self.call("onlineslot", 1)
        self.assert_printed(run, expected[harness.simolt.slot_file_name(FAILING, 1)])
        self.assertGreater(self.requests(), asked)
        self.assertEqual(self.outcome(outcome)[0], "completed")
        self.assert_lock_stamped(FAILING, run)
        self.assert_printed(self.call("onlineolt"), expected[olt_report])
        # A capture that completed holds off the next for the whole window.
        asked = self.requests()
        self.set_age(lock, 4 * 60 + 50)
        self.assert_printed(self.call("onlineolt"), expected[olt_report])
        self.assertEqual(self.requests(), asked)

    def test_a_failing_olt_is_read_once_a_minute_whatever_the_sensors(self):
        lock = harness.simolt.lock_file_name(FAILING)
        self.olt.scenario(self.community, {"walk_error": [5, 1]})
        self.assert_error_document(self.call("onlineolt"), 1, GENERR)
        # Each retry is one walk request; the sensors between them read
        # nothing.
        per_capture = self.requests()
        self.assertGreater(per_capture, 0)
        for retry in range(1, 3):
            with self.subTest(retry=retry):
                for kind, slot in [("onlineslot", 1), ("statusslot", 1), ("statusolt", None)]:
                    self.set_age(lock, 30)
                    self.assertEqual(self.call(kind, slot).status, 1)
                self.assertEqual(self.requests(), retry * per_capture)
                self.set_age(lock, 60)
                self.assert_error_document(self.call("onlineslot", 2), 1, GENERR)
                self.assertEqual(self.requests(), (retry + 1) * per_capture)

    def test_a_failed_signal_capture_is_tried_again_after_five_minutes(self):
        stamp = harness.simolt.signal_stamp_file_name(FAILING)
        outcome = harness.simolt.signal_capture_file_name(FAILING)
        self.olt.scenario(self.community, {"walk_error": [5, 1]})
        run = self.call("signalolt")
        self.assertEqual(run.status, 1, run)
        state, at, failure = self.outcome(outcome)
        self.assertEqual(state, "failed")
        self.assertTrue(failure.startswith("Erro capturando o sinal óptico da OLT %s: "
                                           % FAILING), failure)
        asked = self.requests()
        # A minute is not enough for the signal capture, nor is 4 min 50 s.
        for age in (61, 4 * 60 + 50):
            with self.subTest(age=age):
                made = self.set_age(stamp, age)
                run = self.call("signalslot", 1)
                said = ("A captura do sinal da OLT %s falhou em %s: %s; a próxima leitura é em %s"
                        % (FAILING, self.local(at, run), failure,
                           self.local(int(made) + 5 * 60, run)))
                self.assertEqual(run.status, 1, run)
                self.assert_log_lines(run, [said])
                self.assertEqual(self.requests(), asked, "the OLT was read before five minutes")
        # Five minutes after the stamp the next call reads it again: it still
        # fails, with a new stamp and a new outcome.
        self.set_age(stamp, 5 * 60 + 1)
        run = self.call("signalolt")
        self.assertEqual(run.status, 1, run)
        self.assertGreater(self.requests(), asked)
        state, again, _ = self.outcome(outcome)
        self.assertEqual(state, "failed")
        self.assertGreaterEqual(again, int(run.started))
        self.assertGreaterEqual(self.stamp_time(stamp), int(run.started))


class NewOlt(EndToEnd):
    # Enough ONUs that the first capture takes a while: the other sensors
    # start while it reads.
    DESC = {"grid": {"slots": [1, 2], "pons": 16, "onus_per_pon": 32,
                     "status_cycle": [1, 1, 1, 0, 2]}}
    CALLS = [("onlineolt", None), ("onlineslot", 1), ("onlineslot", 2), ("statusolt", None),
             ("statusslot", 1), ("statusslot", 2)]

    def report_name(self, kind, slot):
        return {"onlineolt": lambda: harness.simolt.olt_file_name(NEW_OLT),
                "onlineslot": lambda: harness.simolt.slot_file_name(NEW_OLT, slot),
                "statusolt": lambda: harness.simolt.status_olt_file_name(NEW_OLT),
                "statusslot": lambda: harness.simolt.status_slot_file_name(NEW_OLT, slot)}[kind]()

    def test_six_sensors_of_a_new_olt_at_once_none_down(self):
        self.start_olt(self.DESC, NEW_OLT)
        expected = harness.simolt.expected_reports(self.DESC, NEW_OLT)
        started = time.time()
        sensors = [self.start_sensor(*self.capture_args(NEW_OLT, kind, slot))
                   for kind, slot in self.CALLS]
        # All six run together: none has ended before the last has started.
        self.assertTrue(all(p.poll() is None for p in sensors),
                        "a sensor ended before the others started: no race to see")
        for (kind, slot), p in zip(self.CALLS, sensors):
            out, err = p.communicate(timeout=90)
            with self.subTest(kind=kind, slot=slot):
                self.assertEqual((p.returncode, err.decode("utf-8")), (0, ""), out[:300])
                self.assertEqual(out.decode("utf-8"), expected[self.report_name(kind, slot)] + "\n")
        # One capture read the OLT: its outcome is the only one, and it began
        # after the sensors were started.
        state = self.read_file(harness.simolt.capture_file_name(NEW_OLT)).decode("ascii")
        m = re.match(r"^completed (\d+)\n\Z", state)
        self.assertIsNotNone(m, state)
        self.assertGreaterEqual(int(m.group(1)), int(started))


if __name__ == "__main__":
    harness.main()
