"""Capture runs that meet trouble: an OLT that does not answer, files that
cannot be written, and two sensor processes capturing the same OLT at once."""
import os
import re
import socket
import subprocess
import sys
import time

import harness
from harness import EndToEnd

OLT = {"onus": [{"slot": 1, "pon": 1, "onu": 1}, {"slot": 1, "pon": 3, "onu": 2, "status": 3},
                {"slot": 2, "pon": 1, "onu": 1}, {"slot": 3, "pon": 8, "onu": 5}]}
def report_kind(name):
    """The report kind that prints the report file `name`, as a failed write
    names it: both online reports say onlineslot."""
    if name.endswith("_status.xml"):
        return "statusolt"
    return "statusslot" if "_status_slot_" in name else "onlineslot"


OLD_SLOT = b'<?xml version="1.0"?><prtg><old slot/></prtg>'
OLD_OLT = b'<?xml version="1.0"?><prtg><old olt/></prtg>'


class SilentOlt:
    """Something on ADDRESS:161 that takes every datagram and answers none."""

    def __init__(self, address):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((address, 161))
        self.sock.setblocking(False)

    def received(self):
        """The datagrams that arrived since the last call, in order."""
        got = []
        while True:
            try:
                got.append(self.sock.recv(65535))
            except BlockingIOError:
                return got

    def datagrams(self):
        return len(self.received())

    def close(self):
        self.sock.close()


class OltDoesNotAnswer(EndToEnd):
    def test_capture_fails_after_the_time_out_and_keeps_old_reports(self):
        address = harness.olt_address(60)
        olt = SilentOlt(address)
        self.addCleanup(olt.close)
        lock = harness.simolt.lock_file_name(address)
        self.write_file(lock, b"old stamp")
        self.set_age(lock, 3600)
        self.write_file(harness.simolt.slot_file_name(address, 1), OLD_SLOT)
        self.write_file(harness.simolt.olt_file_name(address), OLD_OLT)
        outcome = harness.simolt.capture_file_name(address)
        reports_before = {k: v for k, v in self.snapshot().items() if k != lock}

        run = self.run_sensor(*self.capture_args(address, "onlineslot", 1), timeout=120)
        self.assertEqual(run.status, 1, run)
        self.assert_log_lines(run, ["Erro capturando AuthList"])
        self.assertRegex(run.out, rb'^<\?xml version="1.0" encoding="UTF-8"\?><prtg><error>1</error>'
                         rb'<text>Erro capturando AuthList: no answer in 30 s to 3 sends; OLT '
                         + re.escape(address.encode())
                         + re.escape(harness.SILENT_AGENT.encode()) + rb'</text></prtg>\n\Z')
        elapsed = run.ended - run.started
        self.assertGreaterEqual(elapsed, 29.5, "the SNMP time-out is 30 seconds")
        self.assertLess(elapsed, 60)
        sent = olt.received()
        self.assertEqual(len(sent), 3, "the walk's request goes out again at 10 and 20 seconds")
        self.assertEqual(set(sent), {sent[0]}, "the same datagram each time, same request ID")
        self.assert_lock_stamped(address, run)
        self.assertEqual({k: v for k, v in self.snapshot().items() if k not in (lock, outcome)},
                         reports_before)
        self.assertRegex(self.read_file(outcome),
                         rb"^failed \d+\nErro capturando AuthList: no answer in 30 s to 3 sends; OLT "
                         + re.escape(address.encode())
                         + re.escape(harness.SILENT_AGENT.encode()) + rb"\n\Z")

        # Within five minutes of that stamp every call says that the capture
        # failed, instead of printing the old reports as current.
        run = self.run_sensor(*self.capture_args(address, "onlineslot", 1))
        self.assert_error_document(run, 1, "A captura da OLT %s falhou em " % address)
        self.assertEqual(olt.datagrams(), 0)


class UnwritableFiles(EndToEnd):
    def test_lock_file_that_cannot_be_written(self):
        # A directory at the lock file's name, stale, so a capture is due and
        # the stamp cannot be written. Without the stamp every call would
        # read the OLT: each call ends before it does, and writes nothing,
        # although the OLT answers.
        address = harness.olt_address(61)
        self.start_olt(OLT, address)
        lock = harness.simolt.lock_file_name(address)
        os.mkdir(self.path(lock))
        self.set_age(lock, 3600)
        for args in (self.capture_args(address, "onlineslot", 1), self.capture_args(address)):
            with self.subTest(args=args):
                run = self.run_sensor(*args)
                message = "Erro gerando arquivo de lock %s: rename %s: Is a directory" % (lock, lock)
                self.assert_error_document(run, 1, message)
                self.assert_log_lines(run, [message])
                self.assertEqual(self.files(), [lock])

    def test_report_file_that_cannot_be_written(self):
        cases = [
            ("per-slot file of slot 2", lambda a: [harness.simolt.slot_file_name(a, 2)]),
            ("per-OLT file", lambda a: [harness.simolt.olt_file_name(a)]),
            ("every report file", lambda a: [harness.simolt.slot_file_name(a, s) for s in (1, 2, 3)]
             + [harness.simolt.olt_file_name(a)]),
            ("state files of slot 3 and of the OLT",
             lambda a: [harness.simolt.status_slot_file_name(a, 3),
                        harness.simolt.status_olt_file_name(a)]),
        ]
        for n, (name, blocked_of) in enumerate(cases):
            with self.subTest(name):
                self.setUp()
                address = harness.olt_address(62 + n)
                self.start_olt(OLT, address)
                blocked = blocked_of(address)
                for b in blocked:
                    os.mkdir(self.path(b))
                expected = harness.simolt.expected_reports(OLT, address)
                run = self.run_sensor(*self.capture_args(address, "onlineslot", 3))
                self.assertEqual(run.status, 0, run)
                # Each names its file, the kind that prints it, and why it
                # could not be written.
                self.assert_log_lines(run, ["Erro gerando arquivo %s %s: rename %s: "
                                            "Is a directory" % (report_kind(b), b, b)
                                            for b in blocked])
                slot3 = harness.simolt.slot_file_name(address, 3)
                if slot3 in blocked:
                    self.assertIn(("<error>1</error><text>Relatório %s ilegível"
                                   % slot3).encode(), run.out)
                else:
                    self.assertEqual(run.out, expected[slot3].encode() + b"\n")
                written = {k: v for k, v in expected.items() if k not in blocked}
                self.assert_reports(written, also=blocked + [harness.simolt.lock_file_name(address)])
                self.assert_lock_stamped(address, run)


READER = r"""
import os, sys, time
stop, names, allowed = sys.argv[1], sys.argv[2].split(","), {}
for i, name in enumerate(names):
    allowed[name] = set(open(sys.argv[3 + i], "rb").read().split(b"\0"))
seen, bad, deadline = 0, [], time.time() + 60
while not os.path.exists(stop) and time.time() < deadline:
    for name in names:
        try:
            with open(name, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            continue
        seen += 1
        if data not in allowed[name]:
            bad.append((name, data[:80]))
print(seen, len(bad), repr(bad[:3]))
"""


class TwoSensorsAtOnce(EndToEnd):
    """PRTG starts one sensor per slot and one for the OLT, often together.
    Both finish, and a reader never sees a report file that is not a whole
    document: the one from before, or the one the capture writes."""

    def test_report_files_are_whole_at_every_moment(self):
        address = harness.olt_address(70)
        before = {"grid": {"slots": 16, "pons": 4, "onus_per_pon": 6, "status_cycle": [0, 1, 3]}}
        now = {"grid": {"slots": 16, "pons": 4, "onus_per_pon": 6, "status_cycle": [1, 1, 0]}}
        old = harness.simolt.expected_reports(before, address)
        new = harness.simolt.expected_reports(now, address)
        self.assertEqual(sorted(old), sorted(new))
        for name, doc in old.items():
            self.write_file(name, doc)
        names = sorted(new)
        allowed_files = []
        for name in names:
            path = os.path.join(self.agents_root, "allowed-" + name)
            with open(path, "wb") as f:
                f.write(old[name].encode() + b"\0" + new[name].encode())
            allowed_files.append(path)
        self.start_olt(now, address)
        lock = harness.simolt.lock_file_name(address)

        for round_ in range(6):
            self.write_file(lock, b"")
            self.set_age(lock, 3600)
            # Every round a first capture, whose documents are the allowed ones.
            history = self.path(harness.simolt.history_file_name(address))
            if os.path.exists(history):
                os.remove(history)
            stop = os.path.join(self.agents_root, "stop-reader")
            reader = subprocess.Popen([sys.executable, "-c", READER, stop, ",".join(names),
                                       *allowed_files], cwd=self.dir, stdout=subprocess.PIPE)
            time.sleep(0.2)
            sensors = [self.start_sensor(*self.capture_args(address, "onlineslot", 5)),
                       self.start_sensor(*self.capture_args(address))]
            outputs = [s.communicate(timeout=90) for s in sensors]
            open(stop, "wb").close()
            seen, bad, sample = reader.communicate(timeout=30)[0].decode().split(" ", 2)
            os.unlink(stop)
            slot5 = harness.simolt.slot_file_name(address, 5)
            olt = harness.simolt.olt_file_name(address)
            # Each prints a whole report: the one that captures the new one,
            # the other, coming while that capture runs, the old one with a
            # note that a new reading is under way.
            for s, (out, err), name in zip(sensors, outputs, [slot5, olt]):
                self.assertEqual((s.returncode, err), (0, b""))
                unnoted = re.sub(rb"<text>Uma nova captura est\xc3\xa1 em andamento desde "
                                 rb"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d: estas s\xc3\xa3o as leituras da "
                                 rb"anterior</text>(</prtg>\n)\Z", rb"\1", out)
                if unnoted != out:
                    self.assertEqual(unnoted, old[name].encode() + b"\n", "noted")
                else:
                    self.assertIn(out, [old[name].encode() + b"\n", new[name].encode() + b"\n"])
            self.assertGreater(int(seen), 0)
            self.assertEqual(int(bad), 0, "round %d: partly written reports seen: %s"
                             % (round_, sample))
            self.assert_reports(new, also=[lock])
            # The next round starts again from the old documents.
            for name, doc in old.items():
                self.write_file(name, doc)


if __name__ == "__main__":
    harness.main()
