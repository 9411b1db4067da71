"""Signal captures against simulated OLTs seen through a recording proxy: the
signal reports byte for byte against the documents computed from the OLT's
description, the requests on the wire (the status column's walk pages and one
receive-power GET per 90 ONLINE ONUs, nothing more), the 30-minute cadence
beside the five-minute capture, the 90-minute age of a signal report, the
no-reading document, and the failures."""
import os
import re
import subprocess
import tempfile
import time

import harness
from harness import EndToEnd

STATUS_ROOT = "1.3.6.1.4.1.5875.800.3.10.1.1.11"
POWER_COLUMN = "1.3.6.1.4.1.5875.800.3.9.3.3.1.6."
SIGNAL_LOG = re.compile(r"^Erro capturando o sinal óptico da OLT (\S+): (.+)$")

# Every case of a reading: normal, weak, exactly and below -27 dBm, both ends
# of the range, just outside it, not an INTEGER, no row, and ONUs that are not
# ONLINE (their power rows are never asked for). Slot 2: ONLINE ONUs without
# a reading; slot 3: none ONLINE; slot 4: a status that is no INTEGER; slot 6:
# no status row at all, so no ONU of the walk; slot 100: an index above 2^31.
SIGNAL = {"onus": [
    {"slot": 1, "pon": 1, "onu": 1, "rx_power": -1925},
    {"slot": 1, "pon": 1, "onu": 2, "rx_power": -2650},
    {"slot": 1, "pon": 1, "onu": 3, "rx_power": -2743},
    {"slot": 1, "pon": 1, "onu": 4, "rx_power": -2700},
    {"slot": 1, "pon": 1, "onu": 5, "status": 3, "rx_power": -3500},
    {"slot": 1, "pon": 1, "onu": 6, "status": 0, "rx_power": -1000},
    {"slot": 1, "pon": 2, "onu": 1, "rx_power": -5001},
    {"slot": 1, "pon": 2, "onu": 2, "rx_power": 1001},
    {"slot": 1, "pon": 2, "onu": 3, "rx_power_raw": "4|-19.00"},
    {"slot": 1, "pon": 2, "onu": 4, "rx_power_raw": "66|100"},
    {"slot": 1, "pon": 2, "onu": 5},
    {"slot": 1, "pon": 3, "onu": 1, "rx_power": 1000},
    {"slot": 1, "pon": 3, "onu": 2, "rx_power": -5000},
    {"slot": 1, "pon": 3, "onu": 3, "rx_power": -5},
    {"slot": 1, "pon": 3, "onu": 4, "rx_power": 0},
    {"slot": 1, "pon": 3, "onu": 5, "rx_power": 2147483647},
    {"slot": 2, "pon": 1, "onu": 1},
    {"slot": 2, "pon": 1, "onu": 2, "rx_power_raw": "5|"},
    {"slot": 3, "pon": 1, "onu": 1, "status": 0, "rx_power": -2000},
    {"slot": 3, "pon": 1, "onu": 2, "status": 2},
    {"slot": 4, "pon": 1, "onu": 1, "status_raw": "66|1", "rx_power": -1000},
    {"slot": 4, "pon": 2, "onu": 1, "rx_power": -2899},
    {"slot": 6, "pon": 1, "onu": 1, "status": None, "rx_power": -1000},
    {"slot": 100, "pon": 7, "onu": 3, "rx_power": -2801},
]}

# 90 and 91 ONLINE ONUs among others: one power GET, then two.
def grid(onus, cycle):
    return {"grid": {"slots": [5], "pons": [1, 2], "onus_per_pon": onus,
                     "status_cycle": cycle, "rx_power_cycle": [-1500, -2750, None, -2200]}}

# More than 22 PONs in slot 1 and more than 22 slots with readings.
MANY_GROUPS = {"onus": [{"slot": 1, "pon": pon, "onu": 1, "rx_power": -2000 - pon * 30}
                        for pon in range(0, 30)],
               "grid": {"slots": list(range(2, 26)), "pons": [1], "onus_per_pon": 2,
                        "rx_power_cycle": [-1234, -2701]}}

# An OLT whose optical statistics are off: no power row at all.
NO_STATISTICS = {"grid": {"slots": [1, 2], "pons": 2, "onus_per_pon": 3,
                          "status_cycle": [1, 1, 3]}}

CASES = [
    # name, description, slot printed (None: the per-OLT report)
    ("every case of a reading, slot 1", SIGNAL, 1),
    ("every case of a reading, the OLT", SIGNAL, None),
    ("ONLINE ONUs without a reading", SIGNAL, 2),
    ("no ONU ONLINE", SIGNAL, 3),
    ("90 ONLINE ONUs", grid(45, [1]), 5),
    ("91 ONLINE ONUs", grid(91, [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                 1, 1, 1, 0]), None),
    ("more than 22 PONs and slots", MANY_GROUPS, None),
    ("more than 22 PONs of a slot", MANY_GROUPS, 1),
    ("optical statistics off", NO_STATISTICS, None),
    ("optical statistics off, one slot", NO_STATISTICS, 2),
    ("an OLT without ONUs", {}, None),
    ("no status row, a column after it", {"extra": [STATUS_ROOT[:-2] + "12.1|2|5"]}, None),
]


def served_after_column(desc):
    """Whether the agent serves a row after the status column."""
    root = tuple(int(arc) for arc in STATUS_ROOT.split("."))
    for line in harness.simolt.snmprec_lines(desc):
        oid = tuple(int(arc) for arc in line.split("|", 1)[0].split("."))
        if oid > root and oid[:len(root)] != root:
            return True
    return False


class RecordedOlt:
    """snmpsim serving a described OLT at AGENT:161 behind the recording proxy
    at ADDRESS:161, so each request the sensor sends is seen on its way."""

    def __init__(self, test, desc, address, agent_address):
        self.olt = test.start_olt(desc, agent_address)
        self.dir = tempfile.mkdtemp(prefix="oltsensor-e2e-proxy-", dir=test.agents_root)
        self.log = os.path.join(self.dir, "requests")
        ready = os.path.join(self.dir, "ready")
        self.process = subprocess.Popen([
            "/usr/bin/python3", os.path.join(harness.REPO, "tests", "agents", "recording_proxy.py"),
            "--ports", "161-161", "--upstream", "161", "--listen-host", address,
            "--upstream-host", agent_address, "--log", self.log, "--ready-file", ready,
            "--parent", str(os.getpid()), "--lifetime", "600"])
        test.addCleanup(self.stop)
        deadline = time.monotonic() + 30
        while not os.path.exists(ready):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("the recording proxy did not start")
            time.sleep(0.05)
        self.taken = 0

    def serve(self, desc):
        self.olt.serve(desc)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)

    def take(self):
        """[(pdu, [oids])] of the requests since the last call."""
        with open(self.log) as f:
            lines = f.read().splitlines()
        new, self.taken = lines[self.taken:], len(lines)
        requests = []
        for line in new:
            fields = dict(field.split("=", 1) for field in line.split(" "))
            requests.append((fields["pdu"], fields["oids"].split(",") if fields["oids"] else []))
        return requests


class SignalTest(EndToEnd):
    def signal_args(self, address, slot=None):
        return self.capture_args(address, "signalslot" if slot else "signalolt", slot)

    def printed_name(self, address, slot):
        return (harness.simolt.signal_slot_file_name(address, slot) if slot
                else harness.simolt.signal_olt_file_name(address))

    def assert_stamped(self, address, run):
        """The signal stamp holds the time the run began, as the lock stamp does."""
        name = harness.simolt.signal_stamp_file_name(address)
        content = self.read_file(name).decode()
        self.assertRegex(content, harness.LOCK_STAMP)
        self.assertIn(content, [harness.lock_stamp_at(s, run.tz)
                                for s in range(int(run.started), int(run.ended) + 1)])
        mtime = os.stat(self.path(name)).st_mtime
        self.assertTrue(int(run.started) <= mtime <= run.ended + 1)

    def assert_signal_files(self, expected, address):
        """The working directory holds exactly the expected signal reports
        (UTF-8, byte for byte, permission bits 0644), the signal stamp and the
        signal capture's outcome, which says it completed."""
        stamp = harness.simolt.signal_stamp_file_name(address)
        outcome = harness.simolt.signal_capture_file_name(address)
        self.assertEqual(self.files(), sorted(set(expected) | {stamp, outcome}))
        self.assertRegex(self.read_file(outcome), rb"^completed \d+\n\Z")
        for name, document in expected.items():
            self.assertEqual(self.read_file(name), document.encode(), name)
            self.assertEqual(os.stat(self.path(name)).st_mode & 0o777, 0o644, name)

    def assert_least_requests(self, requests, desc):
        """The walk of the status column, page by page from the root on, then
        the power cells of the ONLINE ONUs in walk order, 90 a GET."""
        found = harness.simolt.signal_readings(desc)
        pages = len(found) // 50 + 1
        walk = [("GetBulkRequest", [STATUS_ROOT])]
        walk += [("GetBulkRequest", ["%s.%d" % (STATUS_ROOT, found[50 * k - 1][0])])
                 for k in range(1, pages)]
        if not found and served_after_column(desc):
            walk.append(("GetRequest", [STATUS_ROOT]))  # the first page was past the column
        online = [POWER_COLUMN + str(index) for index, is_online, _ in found if is_online]
        gets = [("GetRequest", online[k:k + 90]) for k in range(0, len(online), 90)]
        self.assertEqual(requests, walk + gets)


class SignalReports(SignalTest):
    def test_reports_and_requests_match_the_olt(self):
        simolt = harness.simolt
        for n, (name, desc, slot) in enumerate(CASES):
            with self.subTest(name):
                self.setUp()
                address = harness.olt_address(150 + n)
                olt = RecordedOlt(self, desc, address, harness.olt_address(200 + n))
                expected = simolt.expected_signal_reports(desc, address)
                run = self.run_sensor(*self.signal_args(address, slot))
                self.assert_printed(run, expected[self.printed_name(address, slot)])
                self.assert_signal_files(expected, address)
                self.assert_stamped(address, run)
                self.assert_least_requests(olt.take(), desc)

    def test_expected_documents_of_the_scenario(self):
        # The independent computation itself, on a few values read by hand.
        files = harness.simolt.expected_signal_reports(SIGNAL, "a")
        self.assertEqual(sorted(files), ["olt_a_signal.xml"] + [
            "olt_a_signal_slot_%d.xml" % s for s in (1, 100, 2, 3, 4)])
        slot1 = files["olt_a_signal_slot_1.xml"]
        values = re.findall(r"<channel>([^<]*)</channel><value>([^<]*)</value>", slot1)
        self.assertEqual(values, [("Weakest", "-50.00"), ("Below -27 dBm", "2"),
                                  ("Readings", "8"), ("Pon 01 weakest", "-27.43"),
                                  ("Pon 01 below -27 dBm", "1"), ("Pon 03 weakest", "-50.00"),
                                  ("Pon 03 below -27 dBm", "1")])
        self.assertIn("<value>-50.00</value><float>1</float><unit>Custom</unit>"
                      "<customUnit>dBm</customUnit>", slot1)
        self.assertIn("(ONUs ONLINE: 2); talvez seja preciso ativar as estatísticas ópticas",
                      files["olt_a_signal_slot_2.xml"])
        self.assertIn("nenhuma está ONLINE", files["olt_a_signal_slot_3.xml"])
        self.assertIn("<channel>Slot 100 weakest</channel><value>-28.01</value>",
                      files["olt_a_signal.xml"])


class Cadence(SignalTest):
    FIRST = {"onus": [{"slot": 1, "pon": 1, "onu": 1, "rx_power": -2100},
                      {"slot": 1, "pon": 2, "onu": 1, "rx_power": -2800},
                      {"slot": 2, "pon": 1, "onu": 1, "status": 3, "rx_power": -1000}]}
    SECOND = {"onus": [{"slot": 1, "pon": 1, "onu": 1, "rx_power": -2200},
                       {"slot": 2, "pon": 1, "onu": 1, "rx_power": -1000}]}

    def test_the_olt_is_read_for_signal_at_most_every_30_minutes(self):
        simolt = harness.simolt
        address = harness.olt_address(180)
        olt = RecordedOlt(self, self.FIRST, address, harness.olt_address(230))
        first = simolt.expected_signal_reports(self.FIRST, address)
        self.assert_printed(self.run_sensor(*self.signal_args(address)),
                            first[simolt.signal_olt_file_name(address)])
        self.assertEqual(len(olt.take()), 2)  # a walk page and a power GET

        # Within the window: the stored reports, no request.
        before = self.snapshot()
        self.assert_printed(self.run_sensor(*self.signal_args(address, 1)),
                            first[simolt.signal_slot_file_name(address, 1)])
        self.set_age(simolt.signal_stamp_file_name(address), 29 * 60 + 50)
        before = self.snapshot()
        self.assert_printed(self.run_sensor(*self.signal_args(address, 2)),
                            first[simolt.signal_slot_file_name(address, 2)])
        self.assertEqual(olt.take(), [])
        self.assertEqual(self.snapshot(), before)

        # The five-minute capture reads what it always read, never a power
        # cell, and leaves the signal files alone; the signal capture left
        # the lock stamp alone.
        self.assertNotIn(simolt.lock_file_name(address), self.files())
        run = self.run_sensor(*self.capture_args(address))
        self.assert_printed(run, simolt.expected_reports(self.FIRST, address)[
            simolt.olt_file_name(address)])
        requests = olt.take()
        self.assertTrue(requests)
        for _, oids in requests:
            for oid in oids:
                self.assertFalse(oid.startswith(POWER_COLUMN), oid)
        after = self.snapshot()
        for name in before:
            self.assertEqual(after[name], before[name], name)

        # 30 minutes after the stamp, or a stamp more than a minute ahead, a
        # signal call reads the OLT again.
        for age in (30 * 60, -90):
            with self.subTest(stamp_age=age):
                olt.serve(self.SECOND if age > 0 else self.FIRST)
                desc = self.SECOND if age > 0 else self.FIRST
                self.set_age(simolt.signal_stamp_file_name(address), age)
                run = self.run_sensor(*self.signal_args(address, 1))
                expected = simolt.expected_signal_reports(desc, address)
                self.assert_printed(run, expected[simolt.signal_slot_file_name(address, 1)])
                self.assert_stamped(address, run)
                self.assert_least_requests(olt.take(), desc)
                self.assertEqual(self.read_file(simolt.signal_olt_file_name(address)).decode(),
                                 expected[simolt.signal_olt_file_name(address)])


class ReportAge(SignalTest):
    """A stored signal report is current for 90 minutes and up to a minute
    ahead of the clock; no OLT answers here, and the stamp is fresh."""

    def test_age_limits(self):
        address = harness.olt_address(181)
        stored = b'<?xml version="1.0"?><prtg><stored signal/></prtg>'
        name = harness.simolt.signal_slot_file_name(address, 3)
        self.write_file(harness.simolt.signal_stamp_file_name(address), b"stamp")
        self.write_file(name, stored)
        for age, minutes, late in [(89 * 60 + 50, None, None), (-50, None, None),
                                   (91 * 60 + 10, 91, True), (-150, 2, False)]:
            with self.subTest(age=age):
                self.set_age(name, age)
                run = self.run_sensor(*self.signal_args(address, 3))
                if minutes is None:
                    self.assert_printed(run, stored)
                    continue
                message = ("Relatório %s desatualizado há %d minutos" % (name, minutes) if late
                           else "Relatório %s com data no futuro (%d minutos à frente)"
                           % (name, minutes))
                self.assert_error_document(run, 1, message)
                self.assert_log_lines(run, [message])
                self.assertEqual(self.read_file(name), stored)


class Failures(SignalTest):
    def test_olt_that_does_not_answer(self):
        # The stamp holds off the next reads; the last reports stay.
        from test_faults import SilentOlt
        address = harness.olt_address(182)
        olt = SilentOlt(address)
        self.addCleanup(olt.close)
        old = b'<?xml version="1.0"?><prtg><old signal/></prtg>'
        report = harness.simolt.signal_olt_file_name(address)
        self.write_file(report, old)
        run = self.run_sensor(*self.signal_args(address), timeout=120)
        self.assertEqual(run.status, 1, run)
        lines = run.err.splitlines()
        self.assertEqual(len(lines), 1, run)
        m = SIGNAL_LOG.match(harness.LOG_LINE.match(lines[0]).group(2))
        self.assertIsNotNone(m, run)
        self.assertEqual(m.group(1), address)
        self.assertRegex(m.group(2), r"^walk of the ONU status column: no answer in")
        self.assertRegex(run.out.decode(), r'^<\?xml version="1.0" encoding="UTF-8"\?><prtg>'
                         r"<error>1</error><text>Erro capturando o sinal óptico da OLT "
                         + re.escape(address) + r": walk of the ONU status column: no answer in [^;<]+"
                         + re.escape(harness.SILENT_AGENT) + r"</text></prtg>\n$")
        self.assertEqual(olt.datagrams(), 3)  # one walk request, sent three times
        self.assert_stamped(address, run)
        self.assertEqual(self.read_file(report), old)
        # Within the window every signal call says that the capture failed,
        # instead of printing the old report as current; the OLT is spared.
        run = self.run_sensor(*self.signal_args(address))
        self.assert_error_document(run, 1, "A captura do sinal da OLT %s falhou em " % address)
        self.assertIn("walk of the ONU status column: no answer in", run.out.decode())
        self.assertIn(harness.SILENT_AGENT, run.out.decode())
        self.assertEqual(olt.datagrams(), 0)

    def test_stamp_that_cannot_be_written(self):
        from test_faults import SilentOlt
        address = harness.olt_address(183)
        olt = SilentOlt(address)
        self.addCleanup(olt.close)
        stamp = harness.simolt.signal_stamp_file_name(address)
        os.mkdir(self.path(stamp))
        self.set_age(stamp, 3600)
        run = self.run_sensor(*self.signal_args(address, 2))
        self.assertEqual(run.status, 1, run)
        self.assert_log_lines(run, ["Erro gerando arquivo de stamp do sinal %s: rename %s: "
                                    "Is a directory" % (stamp, stamp)])
        self.assertIn(b"<error>1</error><text>Erro gerando arquivo de stamp do sinal", run.out)
        self.assertEqual(olt.datagrams(), 0)
        self.assertEqual(self.files(), [stamp])


if __name__ == "__main__":
    harness.main()
