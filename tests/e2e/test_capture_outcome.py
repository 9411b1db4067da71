"""What every sensor of an OLT shows after its last capture failed or did not
finish: sequences of calls against the scripted OLT (fault_olt.py), each
call checked for its exit status, its log line and its document.

Within the five minutes of the lock stamp no call reads the OLT; a call that
finds the last capture failed, or begun and not completed, prints an error
document saying so (status 1, one log line with the same text) instead of
the reports of an earlier capture. The next capture that completes brings
every sensor back to its reports at once."""
import datetime
import os
import re
import signal
import time
import xml.etree.ElementTree as ElementTree
import zoneinfo

import harness
from fault_olt import AUTH_COLUMN, STATUS_COLUMN, FaultAgent, walk, whole_olt
from harness import EndToEnd

ADDRESS = harness.olt_address(85)
OLT = {"onus": [{"slot": 1, "pon": 1, "onu": 1, "status": 1},
                {"slot": 1, "pon": 2, "onu": 1, "status": 0},
                {"slot": 3, "pon": 1, "onu": 2, "status": 3}]}
CHANGED = {"onus": [dict(o, status=1) for o in OLT["onus"]]}
# The calls of every kind: the slots that hold ONUs and one that holds none.
CALLS = [("onlineslot", 1), ("onlineslot", 3), ("onlineslot", 9), ("onlineolt", None),
         ("statusslot", 1), ("statusslot", 3), ("statusolt", None)]
GENERR = "Erro capturando AuthList: agent answered genErr (5) at index 1; OLT " + ADDRESS


class CaptureOutcome(EndToEnd):
    def setUp(self):
        super().setUp()
        self.olt = FaultAgent(self.agents_root, ADDRESS)
        self.addCleanup(self.olt.stop)
        self.community = "seq-%s" % self._testMethodName[-20:]

    def call(self, kind, slot=None):
        return self.run_sensor(*self.capture_args(ADDRESS, kind, slot, community=self.community))

    def local(self, epoch, run):
        t = datetime.datetime.fromtimestamp(epoch, zoneinfo.ZoneInfo(run.tz))
        return t.strftime("%Y/%m/%d %H:%M:%S")

    def outcome(self):
        """(state, epoch seconds, text) of the outcome file."""
        content = self.read_file(harness.simolt.capture_file_name(ADDRESS)).decode("utf-8")
        m = re.match(r"^(started|failed|completed) (\d+)\n(?:(.+)\n)?\Z", content)
        self.assertIsNotNone(m, content)
        return m.group(1), int(m.group(2)), m.group(3)

    def lock_time(self):
        return int(os.stat(self.path(harness.simolt.lock_file_name(ADDRESS))).st_mtime)

    def assert_says(self, run, text):
        """Status 1, the log line `text` and an error document of that text."""
        self.assertEqual(run.status, 1, run)
        self.assert_log_lines(run, [text])
        self.assertTrue(run.out.endswith(b"\n") and b"\n" not in run.out[:-1], run)
        root = ElementTree.fromstring(run.out[:-1])
        self.assertEqual([e.tag for e in root], ["error", "text"])
        self.assertEqual(root.find("text").text, text)

    def assert_reports_printed(self, desc):
        expected = harness.simolt.expected_reports(desc, ADDRESS)
        for kind, slot in CALLS:
            with self.subTest(kind=kind, slot=slot):
                run = self.call(kind, slot)
                name = {"onlineslot": lambda: harness.simolt.slot_file_name(ADDRESS, slot),
                        "onlineolt": lambda: harness.simolt.olt_file_name(ADDRESS),
                        "statusslot": lambda: harness.simolt.status_slot_file_name(ADDRESS, slot),
                        "statusolt": lambda: harness.simolt.status_olt_file_name(ADDRESS)}[kind]()
                if name in expected:
                    self.assert_printed(run, expected[name])
                else:
                    self.assert_no_report(run, name)

    def good_capture(self, desc):
        self.olt.scenario(self.community, whole_olt(desc))
        run = self.call("onlineolt")
        self.assert_printed(run, harness.simolt.expected_reports(desc, ADDRESS)[
            harness.simolt.olt_file_name(ADDRESS)])
        self.assertEqual(self.outcome()[0], "completed")
        return run

    def open_the_window(self):
        self.set_age(harness.simolt.lock_file_name(ADDRESS), 301)

    def failing_capture(self):
        """A capture that fails on the OLT's genErr; returns the text every
        call of the window shows for it."""
        self.olt.scenario(self.community, {"walk_error": [5, 1]})
        run = self.call("statusslot", 1)
        self.assertEqual(run.status, 1, run)
        self.assert_log_lines(run, ["Erro capturando AuthList"])
        self.assert_error_document(run, 1, GENERR)
        state, at, text = self.outcome()
        self.assertEqual((state, text), ("failed", GENERR))
        self.assertTrue(int(run.started) <= at <= run.ended + 1)
        return ("A captura da OLT %s falhou em %s: %s; a próxima leitura é em %s"
                % (ADDRESS, self.local(at, run), GENERR,
                   self.local(self.lock_time() + 60, run)))

    # --- the sequences ----------------------------------------------------

    def test_a_failed_capture_shows_on_every_sensor_of_the_olt(self):
        self.good_capture(OLT)
        self.open_the_window()
        said = self.failing_capture()
        reports = {n: v for n, v in self.snapshot().items()
                   if n != harness.simolt.capture_file_name(ADDRESS)}
        # The OLT answers again, but within the window no call reads it: the
        # OLT is spared, and every sensor says why its reports are old.
        self.olt.scenario(self.community, whole_olt(CHANGED))
        for kind, slot in CALLS:
            with self.subTest(kind=kind, slot=slot):
                self.assert_says(self.call(kind, slot), said)
        self.assertEqual({n: v for n, v in self.snapshot().items()
                          if n != harness.simolt.capture_file_name(ADDRESS)}, reports)

    def test_a_capture_killed_part_way_shows_on_every_sensor(self):
        self.good_capture(OLT)
        self.open_the_window()
        # The OLT lists its ONUs and then answers no GET: the capture waits
        # until it is killed, as PRTG kills a sensor at its timeout.
        self.olt.scenario(self.community, {"walk": walk([1, 2, 3])})
        sensor = self.start_sensor(*self.capture_args(ADDRESS, "onlineslot", 1,
                                                      community=self.community))
        deadline = time.time() + 20
        while time.time() < deadline:
            if self.outcome()[0] == "started":
                break
            time.sleep(0.05)
        time.sleep(0.5)  # well into the wait for the GET's answer
        self.assertIsNone(sensor.poll())
        sensor.send_signal(signal.SIGKILL)
        sensor.communicate(timeout=10)
        state, at, _ = self.outcome()
        self.assertEqual(state, "started")
        for kind, slot in CALLS:
            with self.subTest(kind=kind, slot=slot):
                run = self.call(kind, slot)
                self.assert_says(run, "A captura da OLT %s iniciada em %s não terminou: "
                                      "ainda está em andamento, ou foi interrompida, por exemplo "
                                      "pelo timeout do sensor no PRTG; se persistir, aumente o "
                                      "timeout do sensor (README: Settings, Timeout)"
                                 % (ADDRESS, self.local(at, run)))

    def test_the_next_capture_that_completes_brings_every_sensor_back(self):
        self.good_capture(OLT)
        self.open_the_window()
        said = self.failing_capture()
        self.olt.scenario(self.community, whole_olt(CHANGED))
        self.assert_says(self.call("onlineolt"), said)
        self.open_the_window()
        # Without its history the capture writes a first capture's reports;
        # what a history makes of changed states is test_history's.
        os.remove(self.path(harness.simolt.history_file_name(ADDRESS)))
        run = self.call("onlineslot", 1)
        self.assert_printed(run, harness.simolt.expected_reports(CHANGED, ADDRESS)[
            harness.simolt.slot_file_name(ADDRESS, 1)])
        state, at, _ = self.outcome()
        self.assertEqual(state, "completed")
        self.assertTrue(int(run.started) <= at <= run.ended + 1)
        self.assert_reports_printed(CHANGED)
        self.assert_reports(harness.simolt.expected_reports(CHANGED, ADDRESS),
                            also=[harness.simolt.lock_file_name(ADDRESS)])

    def test_a_partial_answer_fails_and_keeps_the_reports_and_the_history(self):
        self.good_capture(OLT)
        kept = {n: v for n, v in self.snapshot().items()
                if n not in (harness.simolt.capture_file_name(ADDRESS),
                             harness.simolt.lock_file_name(ADDRESS))}
        whole = whole_olt(OLT)
        def without(column):
            return dict(whole, table={n: v for n, v in whole["table"].items()
                                      if not n.startswith(column)})
        # Every authorisation row answered noSuchInstance, the index walk
        # still whole; then every status: an agent re-initialising.
        for name, scenario, step in [
                ("rows", without(AUTH_COLUMN.split("%")[0]), "nas linhas de autorização"),
                ("statuses", without(STATUS_COLUMN), "de status")]:
            with self.subTest(name):
                self.open_the_window()
                self.olt.scenario(self.community, scenario)
                run = self.call("statusolt")
                logged = ("Resposta parcial da OLT: 3 de 3 ONUs sem valores %s; relatórios e "
                          "histórico mantidos" % step)
                self.assertEqual(run.status, 1, run)
                self.assert_log_lines(run, [logged])
                self.assertEqual(harness.error_text(run.out), logged + "; OLT " + ADDRESS)
                self.assertEqual(self.outcome()[::2], ("failed", logged + "; OLT " + ADDRESS))
                self.assertEqual({n: v for n, v in self.snapshot().items() if n in kept}, kept)

    def test_a_failed_signal_capture_shows_on_every_signal_sensor(self):
        self.good_capture(OLT)
        # The signal capture is due (no signal stamp yet) and fails on the
        # OLT's genErr; the five-minute capture's outcome is not its concern.
        self.olt.scenario(self.community, {"walk_error": [5, 1]})
        run = self.call("signalolt")
        self.assertEqual(run.status, 1, run)
        failure = self.log_messages(run)
        self.assertEqual(len(failure), 1, run)
        self.assertTrue(failure[0].startswith("Erro capturando o sinal óptico da OLT %s: "
                                              % ADDRESS), failure)
        self.assert_error_document(run, 1, failure[0])
        content = self.read_file(harness.simolt.signal_capture_file_name(ADDRESS)).decode()
        m = re.match(r"^failed (\d+)\n(.+)\n\Z", content)
        self.assertIsNotNone(m, content)
        self.assertEqual(m.group(2), failure[0])
        stamp = int(os.stat(self.path(harness.simolt.signal_stamp_file_name(ADDRESS))).st_mtime)
        for kind, slot in [("signalslot", 1), ("signalslot", 3), ("signalolt", None)]:
            with self.subTest(kind=kind, slot=slot):
                run = self.call(kind, slot)
                self.assert_says(run, "A captura do sinal da OLT %s falhou em %s: %s; a próxima "
                                      "leitura é em %s"
                                 % (ADDRESS, self.local(int(m.group(1)), run), failure[0],
                                    self.local(stamp + 5 * 60, run)))
        # The five-minute capture completed: its sensors print their reports.
        self.assert_printed(self.call("onlineolt"), harness.simolt.expected_reports(
            OLT, ADDRESS)[harness.simolt.olt_file_name(ADDRESS)])

    def log_messages(self, run):
        return [line.split(" ", 2)[2] for line in run.err.splitlines()]


if __name__ == "__main__":
    harness.main()
