"""The sensor command as PRTG runs it: arguments in, report bytes, log lines
and exit status out. Every case runs in a scratch working directory with a
fresh lock file where a capture must not start. What is not a report is an
error document (tests/e2e/test_outcomes.py checks every outcome's shape)."""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

SENSOR = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
ROOT = os.geteuid() == 0
# Root without the capabilities that pass over permission bits.
NO_OVERRIDE = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"] if ROOT else []
LOG_LINE = re.compile(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)\n$", re.S)
USAGE = (
    "  -address string\n"
    "    \tIP address (default \"127.0.0.1\")\n"
    "  -community string\n"
    "    \tSNMP Community (default \"wenk\")\n"
    "  -slot int\n"
    "    \tSlot Number. Required for -type[onlineslot|onlineolt] (default -1)\n"
    "  -type string\n"
    "    \tReturns series containing PONNumber and Total Online (default \"onlineslot\")\n"
)


def error_text(out):
    """The text of the error document that is all of `out` but its line
    feed, or None when `out` is no error document."""
    if not out.endswith(b"\n") or b"\n" in out[:-1]:
        return None
    try:
        root = ElementTree.fromstring(out[:-1])
    except ElementTree.ParseError:
        return None
    if root.tag != "prtg" or [e.tag for e in root] != ["error", "text"]:
        return None
    return root.find("text").text if root.find("error").text == "1" else None


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="oltsensor-cli-")
        self.addCleanup(shutil.rmtree, self.dir)

    def run_sensor(self, *args, program=None):
        argv0 = program or SENSOR
        result = subprocess.run([argv0, *args], cwd=self.dir, capture_output=True,
                                executable=SENSOR, timeout=20)
        return result.returncode, result.stdout, result.stderr.decode("utf-8", "replace")

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def doc(self, text):
        """A whole report document holding `text`."""
        return b"<?xml version=\"1.0\"?><prtg>" + text + b"</prtg>"

    def fresh_lock(self, address="127.0.0.1"):
        self.write("olt_%s.xml" % address, b"Tue Jun 9 08:03:07 +0000 UTC 2020")

    def files(self):
        return sorted(os.listdir(self.dir))

    def assert_fatal(self, result, message):
        """Status 1, the one log line `message`, and an error document whose
        text begins with it."""
        status, out, err = result
        self.assertEqual(status, 1)
        text = error_text(out)
        self.assertIsNotNone(text, out)
        self.assertTrue(text.startswith(message), (text, message))
        match = LOG_LINE.match(err)
        self.assertIsNotNone(match, err)
        self.assertEqual(match.group(1), message)

    def assert_usage_error(self, result, message):
        status, out, err = result
        self.assertEqual((status, error_text(out)), (2, message))
        self.assertEqual(err, message + "\nUsage of %s:\n" % SENSOR + USAGE)

    def assert_no_report(self, result, *fragments):
        """Status 0, nothing logged, and an error document naming each of
        `fragments`."""
        status, out, err = result
        text = error_text(out)
        self.assertEqual((status, err), (0, ""))
        self.assertIsNotNone(text, out)
        for fragment in fragments:
            self.assertIn(fragment, text)

    # --- the slot check -------------------------------------------------------

    def test_no_arguments_fails_the_slot_check_without_touching_files(self):
        self.assert_fatal(self.run_sensor(), "-slot value=-1 is invalid 127.0.0.1")
        self.assertEqual(self.files(), [])

    def test_slots_outside_one_to_sixteen_are_refused(self):
        for slot, shown in [("0", "0"), ("17", "17"), ("-1", "-1"), ("-0", "0"),
                            ("2147483647", "2147483647"), ("-2147483648", "-2147483648")]:
            with self.subTest(slot=slot):
                self.assert_fatal(self.run_sensor("-address", "10.9.8.7", "-slot", slot),
                                  "-slot value=%s is invalid 10.9.8.7" % shown)
                self.assert_fatal(self.run_sensor("-address", "10.9.8.7", "-type", "statusslot",
                                                  "-slot", slot),
                                  "-slot value=%s is invalid 10.9.8.7" % shown)
        self.assert_fatal(self.run_sensor("-type", "statusslot"),
                          "-slot value=-1 is invalid 127.0.0.1")
        self.assertEqual(self.files(), [])

    def test_a_stray_word_ends_the_options_and_the_defaults_stay(self):
        self.assert_fatal(self.run_sensor("x", "-slot", "3"), "-slot value=-1 is invalid 127.0.0.1")

    # --- printing stored reports ---------------------------------------------

    def test_the_stored_report_is_printed_unchanged_with_one_line_feed(self):
        self.fresh_lock()
        def body(slot):
            return self.doc(b"\r\n\x00\xff%d" % slot)
        for slot in (1, 8, 16):
            self.write("olt_127.0.0.1_slot_%d.xml" % slot, body(slot))
        for args, slot in [(("-slot", "1"), 1), (("-slot", "16"), 16), (("-slot=0x10",), 16),
                           (("--slot=010",), 8), (("-slot", "0b1000"), 8)]:
            with self.subTest(args=args):
                self.assertEqual(self.run_sensor(*args), (0, body(slot) + b"\n", ""))

    def test_option_forms_and_repeats(self):
        self.fresh_lock("b")
        self.write("olt_b_slot_3.xml", self.doc(b"three"))
        for args in [("-address", "a", "-address", "b", "-slot", "3"),
                     ("--address=b", "--slot=3"), ("-address=b", "-slot=3", "--", "-slot", "4"),
                     ("-address", "b", "-slot", "3", "-", "-slot", "4")]:
            with self.subTest(args=args):
                self.assertEqual(self.run_sensor(*args), (0, self.doc(b"three") + b"\n", ""))

    def test_the_olt_report_reads_no_slot(self):
        self.fresh_lock()
        self.write("olt_127.0.0.1_online.xml", self.doc(b"whole olt"))
        for args in [(), ("-slot", "99"), ("-slot", "-5")]:
            with self.subTest(args=args):
                self.assertEqual(self.run_sensor("-type", "onlineolt", *args),
                                 (0, self.doc(b"whole olt") + b"\n", ""))

    def test_state_reports_are_printed_like_the_online_ones(self):
        self.fresh_lock()
        for name in ["slot_3", "online", "status_slot_3", "status_slot_16", "status"]:
            self.write("olt_127.0.0.1_%s.xml" % name, self.doc(b"\r\n\x00" + name.encode()))
        cases = [
            (("-type", "statusslot", "-slot", "3"), b"status_slot_3"),
            (("-type", "statusslot", "-slot=0x10"), b"status_slot_16"),
            (("-type", "statusolt",), b"status"),
            (("-type", "statusolt", "-slot", "99"), b"status"),
            (("-type", "statusolt", "-slot", "-5"), b"status"),
        ]
        for args, name in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_sensor(*args),
                                 (0, self.doc(b"\r\n\x00" + name) + b"\n", ""))
        # A slot whose state report was never written says so.
        self.assert_no_report(self.run_sensor("-type", "statusslot", "-slot", "4"),
                              "olt_127.0.0.1_status_slot_4.xml", "slot 4 held no ONU")

    def test_signal_reports_are_printed_under_their_own_stamp(self):
        # A fresh signal stamp, no lock stamp: no OLT is asked for either.
        self.write("olt_127.0.0.1_signal_stamp.xml", b"stamp")
        for name in ["signal_slot_3", "signal_slot_16", "signal"]:
            self.write("olt_127.0.0.1_%s.xml" % name, self.doc(b"\r\n\x00" + name.encode()))
        cases = [
            (("-type", "signalslot", "-slot", "3"), b"signal_slot_3"),
            (("-type", "signalslot", "-slot=0x10"), b"signal_slot_16"),
            (("-type", "signalolt", "-slot", "99"), b"signal"),
        ]
        for args, name in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_sensor(*args),
                                 (0, self.doc(b"\r\n\x00" + name) + b"\n", ""))
        self.assert_no_report(self.run_sensor("-type", "signalslot", "-slot", "4"),
                              "olt_127.0.0.1_signal_slot_4.xml",
                              "slot 4 held no ONU at the last signal capture")
        for slot in ["0", "17", "-1"]:
            self.assert_fatal(self.run_sensor("-type", "signalslot", "-slot", slot),
                              "-slot value=%s is invalid 127.0.0.1" % slot)
        # "x_signal" would stamp its lock on the signal report of "x",
        # "x_signal_stamp" on its signal stamp, "x_signal_slot_3" on its
        # signal report of slot 3.
        for address in ["x_signal", "x_signal_stamp", "x_signal_slot_3"]:
            for kind in [("-slot", "3"), ("-type", "signalolt"),
                         ("-type", "signalslot", "-slot", "3")]:
                with self.subTest(address=address, kind=kind):
                    self.assert_fatal(self.run_sensor("-address", address, *kind),
                                      '-address value="%s" is invalid' % address)
        for kind in ["signal", "SignalOlt", "signalslot "]:
            status, out, err = self.run_sensor("-type", kind, "-slot", "3")
            self.assertEqual((status, err), (0, ""))
            self.assertIn("is no report kind", error_text(out))
        self.assertNotIn("olt_127.0.0.1.xml", self.files())

    def test_a_missing_report_says_why_it_may_be_missing(self):
        self.fresh_lock()
        self.assert_no_report(self.run_sensor("-slot", "5"), "No report olt_127.0.0.1_slot_5.xml",
                              "slot 5 held no ONU at the last capture",
                              "or no capture has completed yet")
        self.assert_no_report(self.run_sensor("-type", "onlineolt"),
                              "No report olt_127.0.0.1_online.xml",
                              "no capture of the OLT has completed yet")
        self.assertEqual(self.files(), ["olt_127.0.0.1.xml"])

    def test_reports_that_are_no_regular_file_or_too_large_say_so(self):
        # None of these may block or exhaust memory; only the oversized one
        # is logged.
        self.fresh_lock()
        cases = [
            ("fifo", lambda p: os.mkfifo(p), []),
            ("link to /dev/zero", lambda p: os.symlink("/dev/zero", p), []),
            ("directory", lambda p: os.mkdir(p), []),
            ("1 MiB and one byte", lambda p: self.write(os.path.basename(p),
                                                         b"x" * (1024 * 1024 + 1)),
             ["Relatório olt_127.0.0.1_slot_%d.xml maior que 1048576 bytes"]),
        ]
        for slot, (name, make, logged) in enumerate(cases, start=1):
            with self.subTest(name):
                make(os.path.join(self.dir, "olt_127.0.0.1_slot_%d.xml" % slot))
                status, out, err = self.run_sensor("-slot", str(slot))
                self.assertEqual(status, 0)
                self.assertIn("olt_127.0.0.1_slot_%d.xml" % slot, error_text(out))
                self.assertEqual([LOG_LINE.match(l + "\n").group(1) for l in err.splitlines()],
                                 [m % slot for m in logged])

    def test_a_report_at_the_size_limit_is_printed(self):
        self.fresh_lock()
        body = self.doc(b"r" * (1024 * 1024 - len(self.doc(b""))))
        self.write("olt_127.0.0.1_online.xml", body)
        self.assertEqual(self.run_sensor("-type", "onlineolt"), (0, body + b"\n", ""))

    def test_a_report_older_than_fifteen_minutes_is_not_printed_as_current(self):
        self.fresh_lock()
        for n, (age, minutes) in enumerate([(15 * 60 + 5, 15), (16 * 60, 16), (3 * 86400 + 30, 4320)]):
            name = "olt_127.0.0.1_slot_%d.xml" % (n + 1)
            with self.subTest(age=age):
                self.write(name, self.doc(b"old count"))
                t = time.time() - age
                os.utime(os.path.join(self.dir, name), (t, t))
                self.assert_fatal(self.run_sensor("-slot", str(n + 1)),
                                  "Relatório %s desatualizado há %d minutos" % (name, minutes))
        # Up to fifteen minutes a report is current.
        self.write("olt_127.0.0.1_online.xml", self.doc(b"recent"))
        t = time.time() - (15 * 60 - 20)
        os.utime(os.path.join(self.dir, "olt_127.0.0.1_online.xml"), (t, t))
        self.assertEqual(self.run_sensor("-type", "onlineolt"),
                         (0, self.doc(b"recent") + b"\n", ""))

    def test_a_report_that_is_no_whole_document_is_no_report(self):
        # A write cut short by a full disk, or met while it is written in
        # place, is no report, whatever its time.
        self.fresh_lock()
        whole = self.doc(b"<result><channel>Total</channel><value>3</value></result>")
        cases = [
            ("cut in a channel name", (whole * 100)[:4096 - 3] + b"Pon", 0),
            ("cut one byte short", whole[:-1], 0),
            ("empty", b"", 0),
            ("a line feed after the document", whole + b"\n", 0),
            ("no document", b"42", 0),
            ("cut and an hour old", whole[:40], 3600),
        ]
        for slot, (name, content, age) in enumerate(cases, start=1):
            with self.subTest(name):
                file = "olt_127.0.0.1_slot_%d.xml" % slot
                self.write(file, content)
                t = time.time() - age
                os.utime(os.path.join(self.dir, file), (t, t))
                status, out, err = self.run_sensor("-slot", str(slot))
                message = "Relatório %s incompleto: não termina em </prtg>" % file
                self.assertEqual(status, 0)
                self.assertTrue((error_text(out) or "").startswith(message), out)
                self.assertEqual([LOG_LINE.match(l + "\n").group(1) for l in err.splitlines()],
                                 [message])

    def test_a_report_dated_in_the_future_is_not_printed_as_current(self):
        # Written under a clock that has since been set back: its counts are
        # as old as that clock was wrong.
        self.fresh_lock()
        for n, (ahead, minutes) in enumerate([(90, 1), (10 * 60 + 30, 10), (3 * 86400 + 30, 4320)]):
            name = "olt_127.0.0.1_slot_%d.xml" % (n + 1)
            with self.subTest(ahead=ahead):
                self.write(name, self.doc(b"count of another time"))
                t = time.time() + ahead
                os.utime(os.path.join(self.dir, name), (t, t))
                self.assert_fatal(self.run_sensor("-slot", str(n + 1)),
                                  "Relatório %s com data no futuro (%d minutos à frente)"
                                  % (name, minutes))
        # Up to a minute ahead a report is current.
        self.write("olt_127.0.0.1_online.xml", self.doc(b"ahead"))
        t = time.time() + 50
        os.utime(os.path.join(self.dir, "olt_127.0.0.1_online.xml"), (t, t))
        self.assertEqual(self.run_sensor("-type", "onlineolt"),
                         (0, self.doc(b"ahead") + b"\n", ""))

    def test_a_failed_write_to_standard_output_is_fatal(self):
        self.fresh_lock()
        self.write("olt_127.0.0.1_online.xml", self.doc(b"report"))

        def closed_pipe():
            read_end, write_end = os.pipe()
            os.close(read_end)
            return write_end

        for name, open_stdout in [("full device", lambda: os.open("/dev/full", os.O_WRONLY)),
                                  ("closed pipe", closed_pipe)]:
            with self.subTest(name):
                fd = open_stdout()
                try:
                    p = subprocess.run([SENSOR, "-type", "onlineolt"], cwd=self.dir, stdout=fd,
                                       stderr=subprocess.PIPE, timeout=20)
                finally:
                    os.close(fd)
                self.assertEqual(p.returncode, 1)
                match = LOG_LINE.match(p.stderr.decode())
                self.assertIsNotNone(match, p.stderr)
                self.assertEqual(match.group(1), "Erro escrevendo o relatório na saída padrão")

    def test_unknown_report_kinds_name_the_kinds_there_are(self):
        for kind in ["ONLINESLOT", "OnlineOlt", "", "onlineslot ", "StatusOlt", "status",
                     "statusslot "]:
            with self.subTest(kind=kind):
                self.assert_no_report(self.run_sensor("-type", kind, "-slot", "99"),
                                      '-type "%s" is no report kind' % kind,
                                      "onlineslot, onlineolt, statusslot, statusolt, signalslot "
                                      "and signalolt")
        self.assertEqual(self.files(), [])

    # --- option errors and help ----------------------------------------------

    def test_help_prints_only_the_usage_text(self):
        for flag in ["-h", "-help", "--h", "--help", "-h=1"]:
            with self.subTest(flag=flag):
                self.assertEqual(self.run_sensor(flag, "-slot", "3"),
                                 (2, b"", "Usage of %s:\n" % SENSOR + USAGE))

    def test_the_usage_text_names_the_program_as_invoked(self):
        status, out, err = self.run_sensor("-h", program="./some/where/oltsensor")
        self.assertEqual((status, out), (2, b""))
        self.assertEqual(err, "Usage of ./some/where/oltsensor:\n" + USAGE)

    def test_option_errors(self):
        cases = [
            (("-slot", "abc"), 'invalid value "abc" for flag -slot: parse error'),
            (("-slot", "99999999999"), 'invalid value "99999999999" for flag -slot: value out of range'),
            (("-slot",), "flag needs an argument: -slot"),
            (("-x=5",), "flag provided but not defined: -x"),
            (("-=3",), "bad flag syntax: -=3"),
            (("---slot=3",), "bad flag syntax: ---slot=3"),
            (("-slot=\x01\"é",), 'invalid value "\\x01\\"é" for flag -slot: parse error'),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_usage_error(self.run_sensor(*args), message)
        self.assertEqual(self.files(), [])

    # --- addresses that would leave the working directory --------------------

    def test_addresses_with_path_characters_are_refused_before_any_file(self):
        outside = tempfile.mkdtemp(prefix="oltsensor-outside-")
        self.addCleanup(shutil.rmtree, outside)
        cases = [
            ("../x", '"../x"'),
            ("a\\b", '"a\\\\b"'),
            ("::1", '"::1"'),
            (outside + "/q", '"%s/q"' % outside),
            ("a/\n\x1b[2Jb", '"a/\\n\\x1b[2Jb"'),
        ]
        for address, shown in cases:
            for kind in [("-type", "onlineolt"), ("-slot", "3")]:
                with self.subTest(address=address, kind=kind):
                    self.assert_fatal(self.run_sensor("-address", address, *kind),
                                      "-address value=%s is invalid" % shown)
        self.assertEqual(self.files(), [])
        self.assertEqual(os.listdir(outside), [])

    def test_addresses_ending_like_another_address_file_are_refused(self):
        # "x_status" would stamp its lock on the state report of "x", and
        # "x_status_slot_3" on that of slot 3 of "x".
        self.fresh_lock("x")
        self.write("olt_x_status.xml", self.doc(b"state of x"))
        self.write("olt_x_status_slot_3.xml", b"state of slot 3 of x")
        before = self.files()
        kinds = [("-type", "onlineolt"), ("-slot", "3"), ("-type", "statusolt"),
                 ("-type", "statusslot", "-slot", "3")]
        for address in ["x_status", "x_status_slot_3", "_status_slot_16"]:
            for kind in kinds:
                with self.subTest(address=address, kind=kind):
                    self.assert_fatal(self.run_sensor("-address", address, *kind),
                                      '-address value="%s" is invalid' % address)
        self.assertEqual(self.files(), before)
        self.assertEqual(self.run_sensor("-address", "x", "-type", "statusolt"),
                         (0, self.doc(b"state of x") + b"\n", ""))

    def test_addresses_that_name_another_addresses_files_are_refused(self):
        # The lock file of "x_online" is the per-OLT report of "x", that of
        # "x_slot_3" a per-slot report of "x".
        for address in ["x_online", "10.0.0.1_slot_3", "x_slot_16", "x_slot_007"]:
            for kind in [("-type", "onlineolt"), ("-slot", "3")]:
                with self.subTest(address=address, kind=kind):
                    self.assert_fatal(self.run_sensor("-address", address, *kind),
                                      '-address value="%s" is invalid' % address)
        self.assertEqual(self.files(), [])

    def test_an_address_cannot_forge_a_log_line(self):
        cases = [
            ("x\n2026/01/01 00:00:00 forged", "x\\n2026/01/01 00:00:00 forged"),
            ("a\r\x1b[2Jb", "a\\r\\x1b[2Jb"),
            ("a\\nb", "a\\\\nb"),
            ("olt-1.example", "olt-1.example"),
        ]
        for address, shown in cases:
            with self.subTest(address=address):
                self.assert_fatal(self.run_sensor("-address", address, "-slot", "0"),
                                  "-slot value=0 is invalid " + shown)

    def test_log_lines_carry_the_local_time(self):
        before = time.time()
        _, _, err = self.run_sensor("-slot", "0")
        after = time.time()
        stamp = err[:19]
        parsed = time.mktime(time.strptime(stamp, "%Y/%m/%d %H:%M:%S"))
        self.assertTrue(int(before) - 1 <= parsed <= after + 1, (stamp, before, after))


class LockStampCannotBeWritten(unittest.TestCase):
    """Without its lock stamp a capture would hold off no other call: every
    call of every sensor of the OLT would read it. So the call ends before
    the OLT is read. A socket on the OLT's port stands in for the OLT (as
    root, who may bind port 161) and must see no request."""

    OLT = "127.0.31.7"
    # 262 characters that still resolve: the first part is octal 0177.
    LONG = "0" * 252 + "177.0.31.7"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="oltsensor-lock-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.addCleanup(os.chmod, self.dir, 0o700)
        self.olt = None
        if ROOT:
            self.olt = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.addCleanup(self.olt.close)
            self.olt.bind((self.OLT, 161))
            self.olt.setblocking(False)

    def snapshot(self):
        found = {}
        for name in os.listdir(self.dir):
            st = os.lstat(os.path.join(self.dir, name))
            content = None
            if os.path.isfile(os.path.join(self.dir, name)):
                with open(os.path.join(self.dir, name), "rb") as f:
                    content = f.read()
            found[name] = (st.st_mode, st.st_mtime_ns, content)
        return found

    def stale_lock(self, address, mode):
        path = os.path.join(self.dir, "olt_%s.xml" % address)
        with open(path, "wb") as f:
            f.write(b"Tue Jun 9 08:03:07 +0000 UTC 2020")
        os.chmod(path, mode)
        t = time.time() - 3600
        os.utime(path, (t, t))

    def old_directory(self, name):
        path = os.path.join(self.dir, name)
        os.mkdir(path)
        t = time.time() - 3600
        os.utime(path, (t, t))

    def test_the_call_ends_before_the_olt_is_read(self):
        lock = "olt_%s.xml" % self.OLT
        long_lock = "olt_%s.xml" % self.LONG
        full_disk = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                     'mount -t tmpfs -o size=64k,mode=0755 tmpfs "$1" && cd "$1" && '
                     '{ dd if=/dev/zero of=filler bs=4096 2>/dev/null; shift; exec "$@"; }',
                     "sh", self.dir]
        cases = [
            # name, arrange, address, command prefix, needs root, message
            ("a directory at the lock's name", lambda: self.old_directory(lock), self.OLT, [],
             False,
             re.escape("Erro gerando arquivo de lock %s: rename %s: Is a directory"
                       % (lock, lock))),
            ("a read-only lock file in a read-only directory",
             lambda: (self.stale_lock(self.OLT, 0o444), os.chmod(self.dir, 0o555)),
             self.OLT, NO_OVERRIDE, False,
             re.escape("Erro gerando arquivo de lock %s: open %s: Permission denied"
                       % (lock, lock))),
            ("a full disk", lambda: None, self.OLT, full_disk, True,
             re.escape("Erro gerando arquivo de lock %s: write " % lock)
             + r"\.oltsensor-[0-9a-f]{16}\.tmp: No space left on device"),
            ("file names too long for the file system", lambda: None, self.LONG, [], False,
             re.escape("Erro gerando arquivo de lock %s: rename %s: File name too long"
                       % (long_lock, long_lock))),
        ]
        for name, arrange, address, prefix, needs_root, message in cases:
            with self.subTest(name):
                if needs_root and not ROOT:
                    continue  # a private mount namespace needs root
                os.chmod(self.dir, 0o755)
                for entry in os.listdir(self.dir):
                    path = os.path.join(self.dir, entry)
                    shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)
                arrange()
                before = self.snapshot()
                run = subprocess.run(prefix + [SENSOR, "-address", address, "-type", "onlineolt"],
                                     cwd=self.dir, capture_output=True, timeout=20)
                err = run.stderr.decode("utf-8", "replace")
                self.assertEqual(run.returncode, 1, err)
                match = LOG_LINE.match(err)
                self.assertIsNotNone(match, err)
                self.assertRegex(match.group(1), "^" + message + "$")
                self.assertEqual(error_text(run.stdout), match.group(1))
                self.assertEqual(self.snapshot(), before)
                if self.olt is not None:
                    with self.assertRaises(BlockingIOError, msg="the OLT was read"):
                        self.olt.recv(65535)


if __name__ == "__main__":
    if SENSOR is None:
        sys.exit("usage: test_command_line.py PATH_TO_OLTSENSOR")
    unittest.main(verbosity=1)
