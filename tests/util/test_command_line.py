"""The sensor command as PRTG runs it: arguments in, report bytes, log lines
and exit status out. One suite for every build of the program, each run by
its runner:

    test_command_line.py native SENSOR [unittest options]
    test_command_line.py wine EXE PREFIX REPO [unittest options]

The native runner starts the built sensor itself. The wine runner starts a
Windows exe under the wine that OLTSENSOR_WINE_LOADER (and WINEARCH) name,
wine64 for the 64-bit exe and 32-bit wine for the 32-bit one, through
tests/windows/wine.py, which starts a run again when wine, not the exe,
failed it. What a build does differently (the program name in the usage
text, the lock stamp's zone, the system's reason for a failed file
operation, how argument bytes reach the program) is the runner's to say.
Cases that only one platform has (POSIX file kinds, permission bits and
mounts; the Windows command line) are skipped under the other, with the
reason.

Every case runs in a scratch working directory, with a fresh lock stamp
where a capture must not start: no case needs an OLT. What is not a report
is an error document (tests/e2e/test_outcomes.py checks every outcome's
shape)."""
import datetime
import errno
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zoneinfo

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TESTS)
from sensor_calls import (LOCK_STAMP_TEXT, LOG_LINE, CallChecks, Run, ScratchDirectory,
                          document, error_text, olt_address)

ROOT = os.geteuid() == 0
# Root without the capabilities that pass over permission bits.
NO_OVERRIDE = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"] if ROOT else []
# The zone of a run unless a case names another.
TZ = "America/Sao_Paulo"
USAGE_ENTRIES = (
    b"  -address string\n"
    b"    \tIP address (default \"127.0.0.1\")\n"
    b"  -community string\n"
    b"    \tSNMP Community (default \"wenk\")\n"
    b"  -slot int\n"
    b"    \tSlot Number. Required for -type[onlineslot|onlineolt] (default -1)\n"
    b"  -type string\n"
    b"    \tReturns series containing PONNumber and Total Online (default \"onlineslot\")\n"
)
# Bytes a text-mode C runtime would alter: LF (to CR LF), CR LF, Ctrl-Z (end
# of file when reading), NUL and bytes above 127; and a document larger than
# any one read or write. Each ends as a whole document does.
ODD_BYTES = document(b"\nline\r\nend\x1a after\x00\xe9\xff\n\n")
LARGE = document(b"".join(b"<result><channel>Pon %02d</channel></result>\n" % (i % 100)
                          for i in range(6000)))
KINDS_TEXT = "os tipos são onlineslot, onlineolt, statusslot, statusolt, signalslot, signalolt e healtholt"


def usage(program):
    return b"Usage of " + program.encode() + b":\n" + USAGE_ENTRIES


# --- runners ---------------------------------------------------------------


class Native:
    """The built sensor, started directly."""

    name = "native"
    posix = True
    stamp_text = LOCK_STAMP_TEXT

    def __init__(self, argv):
        if not argv:
            sys.exit("usage: test_command_line.py native SENSOR [unittest options]")
        self.sensor = os.path.abspath(argv[0])
        self.rest = argv[1:]

    def prepare(self):
        pass

    def program(self):
        """argv[0] as a run hands it to the program."""
        return self.sensor

    def reason(self, code):
        """A pattern of the system's text for the error number `code`."""
        return re.escape(os.strerror(code))

    def run(self, directory, args, tz, stdout=None, argv0=None, prefix=()):
        """Runs the sensor in `directory`. `stdout` is a descriptor standard
        output goes to in place of the Run; `argv0` the name the program is
        given; `prefix` a command that runs it."""
        command = [*prefix, argv0 or self.sensor, *args]
        started = time.time()
        p = subprocess.run(command, cwd=directory, env=dict(os.environ, TZ=tz),
                           executable=self.sensor if argv0 else None,
                           stdout=subprocess.PIPE if stdout is None else stdout,
                           stderr=subprocess.PIPE, timeout=60)
        return Run(p.returncode, p.stdout or b"", p.stderr, started, time.time(), tz)


class Wine:
    """A Windows exe under wine (tests/windows/wine.py)."""

    posix = False
    # How the Windows build writes a lock stamp: the zone as its offset.
    stamp_text = b"Tue Dec 15 05:00:00 -0300 -03 2026"

    def __init__(self, argv):
        sys.path.insert(0, os.path.join(TESTS, "windows"))
        import wine
        self.wine = wine
        self.rest = wine.configure(["test_command_line.py"] + argv)[1:]
        self.name = "wine32" if os.environ.get("WINEARCH") == "win32" else "wine64"

    def prepare(self):
        self.wine.ensure_prefix()

    def program(self):
        """wine hands the exe the name of its Unix path on drive Z:."""
        return self.wine.dos_path(self.wine.EXE)

    def reason(self, code):
        """Windows' text, whichever error the system's maps to, and its code."""
        return r"\S.* \(\d+\)"

    def run(self, directory, args, tz, stdout=None):
        return self.wine.run_exe(directory, *args, tz=tz, stdout=stdout)

    def run_in_cmd(self, directory, command_line, tz=TZ):
        return self.wine.run_in_cmd(directory, command_line, tz=tz)


RUNNERS = {"native": Native, "wine": Wine}
RUNNER = None


# --- the suite -------------------------------------------------------------


class CommandLineTest(ScratchDirectory, CallChecks, unittest.TestCase):
    """A scratch working directory per test, the runner's calls in it, and
    the checks of what a call printed."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        RUNNER.prepare()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="oltsensor-cli-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def run_sensor(self, *args, tz=TZ, **options):
        return RUNNER.run(self.dir, args, tz, **options)

    def fresh_lock(self, address="127.0.0.1", age=10):
        """A lock stamp as the runner's build writes it, `age` seconds old."""
        self.write_lock_stamp(address, age=age, text=RUNNER.stamp_text)

    def needs_posix(self, why):
        if not RUNNER.posix:
            self.skipTest("POSIX only: " + why)

    def needs_windows(self, why):
        if RUNNER.posix:
            self.skipTest("Windows only: " + why)

    def assert_fatal(self, run, message):
        """Status 1, the one log line `message`, and an error document whose
        text begins with it."""
        self.assertEqual(run.status, 1, run)
        text = error_text(run.out)
        self.assertIsNotNone(text, run)
        self.assertTrue(text.startswith(message), (text, message))
        self.assert_log_lines(run, [message])

    def assert_usage_error(self, run, message):
        """Status 2, an error document of `message`, and on standard error
        the message and the usage text."""
        self.assertEqual((run.status, error_text(run.out)), (2, message), run)
        self.assertEqual(run.err, message.encode() + b"\n" + usage(RUNNER.program()))

    def assert_no_report(self, run, *fragments):
        """Status 0, nothing logged, and an error document naming each of
        `fragments`; returns its text."""
        text = error_text(run.out)
        self.assertEqual((run.status, run.err), (0, b""), run)
        self.assertIsNotNone(text, run)
        for fragment in fragments:
            self.assertIn(fragment, text)
        return text

    def assert_logged_only(self, run, status, begins, logged):
        """Status `status`, an error document whose text begins with
        `begins`, and the log lines `logged`."""
        self.assertEqual(run.status, status, run)
        self.assertTrue((error_text(run.out) or "").startswith(begins), run)
        self.assert_log_lines(run, logged)


class SlotCheck(CommandLineTest):
    def test_a_slot_outside_one_to_sixteen_is_fatal_before_any_file(self):
        cases = [
            ([], "-slot value=-1 is invalid 127.0.0.1"),
            (["-type", "statusslot"], "-slot value=-1 is invalid 127.0.0.1"),
            (["-slot", "0", "-address", "10.1.2.3"], "-slot value=0 is invalid 10.1.2.3"),
            (["-slot", "17"], "-slot value=17 is invalid 127.0.0.1"),
            # A word that is no option ends the options; the defaults stay.
            (["x", "-slot", "3"], "-slot value=-1 is invalid 127.0.0.1"),
            (["stray", "-slot", "3"], "-slot value=-1 is invalid 127.0.0.1"),
        ]
        for slot, shown in [("0", "0"), ("17", "17"), ("-1", "-1"), ("-0", "0"),
                            ("2147483647", "2147483647"), ("-2147483648", "-2147483648")]:
            for kind in [[], ["-type", "statusslot"]]:
                cases.append((["-address", "10.9.8.7", *kind, "-slot", slot],
                              "-slot value=%s is invalid 10.9.8.7" % shown))
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_fatal(self.run_sensor(*args), message)
                self.assertEqual(self.files(), [])

    def test_log_lines_carry_the_local_time_of_the_zone(self):
        # Whole-hour, half-hour and 45-minute offsets, zones west and east,
        # and one zone of each hemisphere with summer time, so that whatever
        # the date one of them is in daylight saving time.
        for tz in ("UTC", "America/Sao_Paulo", "Asia/Kolkata", "Asia/Kathmandu",
                   "Europe/Berlin", "Australia/Sydney", "America/New_York",
                   "Pacific/Auckland"):
            with self.subTest(tz=tz):
                self.assert_fatal(self.run_sensor("-slot", "99", tz=tz),
                                  "-slot value=99 is invalid 127.0.0.1")


class StoredReports(CommandLineTest):
    def test_the_stored_report_is_printed_unchanged_with_one_line_feed(self):
        self.fresh_lock()

        def body(slot):
            return document(b"\r\n\x00\xff%d" % slot)
        for slot in (1, 8, 16):
            self.write_file("olt_127.0.0.1_slot_%d.xml" % slot, body(slot))
        for args, slot in [(("-slot", "1"), 1), (("-slot", "16"), 16), (("-slot=0x10",), 16),
                           (("--slot=010",), 8), (("-slot", "0b1000"), 8)]:
            with self.subTest(args=args):
                self.assert_printed(self.run_sensor(*args), body(slot))

    def test_any_bytes_and_any_size_are_printed_byte_for_byte(self):
        for content in (ODD_BYTES, LARGE):
            for kind, name, extra in (("onlineslot", "olt_127.0.0.1_slot_3.xml", ["-slot", "3"]),
                                      ("onlineolt", "olt_127.0.0.1_online.xml", [])):
                with self.subTest(kind=kind, size=len(content)):
                    self.fresh_lock()
                    self.write_file(name, content)
                    before = self.snapshot()
                    self.assert_printed(self.run_sensor("-type", kind, *extra), content)
                    self.assertEqual(self.snapshot(), before)

    def test_option_forms_and_repeats(self):
        self.fresh_lock("b")
        self.write_file("olt_b_slot_3.xml", document(b"three"))
        for args in [("-address", "a", "-address", "b", "-slot", "3"),
                     ("--address=b", "--slot=3"), ("-address=b", "-slot=3", "--", "-slot", "4"),
                     ("-address", "b", "-slot", "3", "-", "-slot", "4")]:
            with self.subTest(args=args):
                self.assert_printed(self.run_sensor(*args), document(b"three"))

    def test_the_olt_report_reads_no_slot(self):
        self.fresh_lock()
        self.write_file("olt_127.0.0.1_online.xml", document(b"whole olt"))
        for args in [(), ("-slot", "99"), ("-slot", "-5")]:
            with self.subTest(args=args):
                self.assert_printed(self.run_sensor("-type", "onlineolt", *args),
                                    document(b"whole olt"))

    def test_state_reports_are_printed_like_the_online_ones(self):
        self.fresh_lock()
        for name in ["slot_3", "online", "status_slot_3", "status_slot_16", "status"]:
            self.write_file("olt_127.0.0.1_%s.xml" % name, document(b"\r\n\x00" + name.encode()))
        cases = [
            (("-type", "statusslot", "-slot", "3"), b"status_slot_3"),
            (("-type", "statusslot", "-slot=0x10"), b"status_slot_16"),
            (("-type", "statusolt",), b"status"),
            (("-type", "statusolt", "-slot", "99"), b"status"),
            (("-type", "statusolt", "-slot", "-5"), b"status"),
        ]
        for args, name in cases:
            with self.subTest(args=args):
                self.assert_printed(self.run_sensor(*args), document(b"\r\n\x00" + name))
        # A slot whose state report was never written says so.
        self.assert_no_report(self.run_sensor("-type", "statusslot", "-slot", "4"),
                              "olt_127.0.0.1_status_slot_4.xml", "o slot 4 não tinha ONU")

    def test_signal_reports_are_printed_under_their_own_stamp(self):
        # A fresh signal stamp, no lock stamp: no OLT is asked for either.
        self.write_file("olt_127.0.0.1_signal_stamp.xml", b"stamp")
        for name in ["signal_slot_3", "signal_slot_16", "signal"]:
            self.write_file("olt_127.0.0.1_%s.xml" % name, document(b"\r\n\x00" + name.encode()))
        cases = [
            (("-type", "signalslot", "-slot", "3"), b"signal_slot_3"),
            (("-type", "signalslot", "-slot=0x10"), b"signal_slot_16"),
            (("-type", "signalolt", "-slot", "99"), b"signal"),
        ]
        for args, name in cases:
            with self.subTest(args=args):
                self.assert_printed(self.run_sensor(*args), document(b"\r\n\x00" + name))
        self.assert_no_report(self.run_sensor("-type", "signalslot", "-slot", "4"),
                              "olt_127.0.0.1_signal_slot_4.xml",
                              "o slot 4 não tinha ONU na última captura do sinal")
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
                                      '-address value="%s" é inválido' % address)
        for kind in ["signal", "SignalOlt", "signalslot "]:
            with self.subTest(kind=kind):
                self.assert_no_report(self.run_sensor("-type", kind, "-slot", "3"),
                                      "não é um tipo de relatório")
        self.assertNotIn("olt_127.0.0.1.xml", self.files())

    def test_a_missing_report_says_why_it_may_be_missing(self):
        self.fresh_lock()
        cases = [
            (["-slot", "5"], "olt_127.0.0.1_slot_5.xml",
             ["o slot 5 não tinha ONU na última captura", "ou nenhuma captura terminou ainda"]),
            (["-type", "onlineslot", "-slot", "3"], "olt_127.0.0.1_slot_3.xml", []),
            (["-type", "onlineslot", "-slot", "0x10"], "olt_127.0.0.1_slot_16.xml", []),
            (["-type", "onlineolt"], "olt_127.0.0.1_online.xml",
             ["nenhuma captura da OLT terminou ainda"]),
        ]
        for args, name, why in cases:
            with self.subTest(args=args):
                text = self.assert_no_report(self.run_sensor(*args), *why)
                self.assertTrue(text.startswith("Relatório %s ainda não existe: " % name), text)
                self.assertEqual(self.files(), ["olt_127.0.0.1.xml"])

    def test_unknown_report_kinds_name_the_kinds_there_are(self):
        for kind in ["ONLINESLOT", "OnlineOlt", "", "onlineslot ", "onlinepon", "StatusOlt",
                     "status", "statusslot "]:
            with self.subTest(kind=kind):
                text = self.assert_no_report(self.run_sensor("-type", kind, "-slot", "99"))
                self.assertEqual(text, '-type "%s" não é um tipo de relatório; %s' % (kind, KINDS_TEXT))
        self.assertEqual(self.files(), [])

    def test_the_freshness_window_is_read_from_the_file_time(self):
        # A conversion of the lock stamp's time that is off by the zone
        # offset (or, on Windows, by the epoch of FILETIME) would start a
        # capture here. Inside the window the stored report is printed and
        # nothing is written; a stamp up to a minute ahead of the clock
        # counts as fresh too.
        stored = b"<prtg><stored/></prtg>"
        self.write_file("olt_127.0.0.1_online.xml", stored)
        for age in (1, 120, 290, -45):
            for tz in ("UTC", "America/Sao_Paulo", "Asia/Kathmandu"):
                with self.subTest(age=age, tz=tz):
                    self.fresh_lock(age=age)
                    before = self.snapshot()
                    self.assert_printed(self.run_sensor("-type", "onlineolt", tz=tz), stored)
                    self.assertEqual(self.snapshot(), before)

    def test_the_lock_stamp_is_followed_through_a_symbolic_link(self):
        self.write_file("real-lock", b"stamp", age=30)
        os.symlink("real-lock", self.path("olt_127.0.0.1.xml"))
        self.write_file("olt_127.0.0.1_online.xml", document(b"linked"))
        self.assert_printed(self.run_sensor("-type", "onlineolt"), document(b"linked"))

    def test_a_failed_write_to_standard_output_is_fatal(self):
        self.fresh_lock()
        self.write_file("olt_127.0.0.1_online.xml", document(b"report"))

        def closed_pipe():
            read_end, write_end = os.pipe()
            os.close(read_end)
            return write_end

        for name, open_stdout in [("full device", lambda: os.open("/dev/full", os.O_WRONLY)),
                                  ("closed pipe", closed_pipe)]:
            with self.subTest(name):
                fd = open_stdout()
                try:
                    run = self.run_sensor("-type", "onlineolt", stdout=fd)
                finally:
                    os.close(fd)
                self.assertEqual(run.status, 1, run)
                self.assert_log_lines(run, ["Erro escrevendo o relatório na saída padrão"])


class ReportsThatAreNoCurrentReading(CommandLineTest):
    def test_reports_that_are_no_regular_file_or_too_large_say_so(self):
        # None of these may block or exhaust memory; only the oversized one
        # is logged.
        self.fresh_lock()
        cases = [
            ("fifo", True, os.mkfifo, "Relatório %s ilegível", False),
            ("link to /dev/zero", True, lambda p: os.symlink("/dev/zero", p),
             "Relatório %s ilegível", False),
            ("directory", False, os.mkdir, "Relatório %s ilegível", False),
            ("1 MiB and one byte", False,
             lambda p: self.write_file(os.path.basename(p), b"x" * (1024 * 1024 + 1)),
             "Relatório %s maior que 1048576 bytes", True),
        ]
        for slot, (name, posix, make, message, logged) in enumerate(cases, start=1):
            with self.subTest(name):
                if posix:
                    self.needs_posix("Windows has no FIFOs or character devices")
                report = "olt_127.0.0.1_slot_%d.xml" % slot
                make(self.path(report))
                self.assert_logged_only(self.run_sensor("-slot", str(slot)), 0, message % report,
                                        [message % report] if logged else [])

    def test_a_report_at_the_size_limit_is_printed(self):
        self.fresh_lock()
        body = document(b"r" * (1024 * 1024 - len(document(b""))))
        self.write_file("olt_127.0.0.1_online.xml", body)
        self.assert_printed(self.run_sensor("-type", "onlineolt"), body)

    def test_a_report_older_than_fifteen_minutes_is_not_printed_as_current(self):
        self.fresh_lock()
        for n, (age, minutes) in enumerate([(15 * 60 + 5, 15), (16 * 60, 16), (3600, 60),
                                            (3 * 86400 + 30, 4320)]):
            name = "olt_127.0.0.1_slot_%d.xml" % (n + 1)
            with self.subTest(age=age):
                self.write_file(name, document(b"old count"), age=age)
                self.assert_fatal(self.run_sensor("-slot", str(n + 1)),
                                  "Relatório %s desatualizado há %d minutos" % (name, minutes))
        # Up to fifteen minutes a report is current.
        self.write_file("olt_127.0.0.1_online.xml", document(b"recent"), age=15 * 60 - 20)
        self.assert_printed(self.run_sensor("-type", "onlineolt"), document(b"recent"))

    def test_a_report_that_is_no_whole_document_is_no_report(self):
        # A write cut short by a full disk, or met while it is written in
        # place, is no report, whatever its time.
        self.fresh_lock()
        whole = document(b"<result><channel>Total</channel><value>3</value></result>")
        cases = [
            ("cut in a channel name", (whole * 100)[:4096 - 3] + b"Pon", 0),
            ("cut after 4096 bytes", LARGE[:4096], 0),
            ("cut one byte short", whole[:-1], 0),
            ("empty", b"", 0),
            ("a line feed after the document", whole + b"\n", 0),
            ("no document", b"42", 0),
            ("cut and an hour old", whole[:40], 3600),
        ]
        for slot, (name, content, age) in enumerate(cases, start=1):
            with self.subTest(name):
                report = "olt_127.0.0.1_slot_%d.xml" % slot
                self.write_file(report, content, age=age)
                message = "Relatório %s incompleto: não termina em </prtg>" % report
                self.assert_logged_only(self.run_sensor("-slot", str(slot)), 0, message, [message])

    def test_a_report_dated_in_the_future_is_not_printed_as_current(self):
        # Written under a clock that has since been set back: its counts are
        # as old as that clock was wrong.
        self.fresh_lock()
        for n, (ahead, minutes) in enumerate([(90, 1), (10 * 60 + 30, 10), (3 * 86400 + 30, 4320)]):
            name = "olt_127.0.0.1_slot_%d.xml" % (n + 1)
            with self.subTest(ahead=ahead):
                self.write_file(name, document(b"count of another time"), age=-ahead)
                self.assert_fatal(self.run_sensor("-slot", str(n + 1)),
                                  "Relatório %s com data no futuro (%d minutos à frente)"
                                  % (name, minutes))
        # Up to a minute ahead a report is current.
        self.write_file("olt_127.0.0.1_online.xml", document(b"ahead"), age=-50)
        self.assert_printed(self.run_sensor("-type", "onlineolt"), document(b"ahead"))


class UsageAndOptionErrors(CommandLineTest):
    def test_help_prints_only_the_usage_text(self):
        for args in (["-h", "-slot", "3"], ["-help", "-slot", "3"], ["--h", "-slot", "3"],
                     ["--help", "-slot", "3"], ["-h=1", "-slot", "3"], ["-slot", "3", "-h"],
                     ["-h"], ["-help"], ["--help"]):
            with self.subTest(args=args):
                run = self.run_sensor(*args)
                self.assertEqual((run.status, run.out, run.err), (2, b"", usage(RUNNER.program())))

    def test_the_usage_text_names_the_program_as_invoked(self):
        self.needs_posix("the name the program is started under; the Windows case is the "
                         "name typed in cmd")
        run = self.run_sensor("-h", argv0="./some/where/oltsensor")
        self.assertEqual((run.status, run.out, run.err),
                         (2, b"", usage("./some/where/oltsensor")))

    def test_the_usage_text_names_the_program_as_typed_in_cmd(self):
        # cmd.exe passes the command line on as typed: argv[0] must reach the
        # usage text unchanged, neither completed to a full path nor given
        # the ".exe" it lacks.
        self.needs_windows("cmd.exe and its command line")
        shutil.copy(RUNNER.wine.EXE, self.path("oltsensor.exe"))
        for typed in ("oltsensor", ".\\OltSensor.EXE"):
            with self.subTest(typed=typed):
                run = RUNNER.run_in_cmd(self.dir, typed + " -help")
                self.assertEqual((run.status, run.out, run.err), (2, b"", usage(typed)))

    def test_option_errors(self):
        cases = [
            (("-slot", "abc"), 'invalid value "abc" for flag -slot: parse error'),
            (("-slot", "99999999999"),
             'invalid value "99999999999" for flag -slot: value out of range'),
            (("-slot", "2147483648"),
             'invalid value "2147483648" for flag -slot: value out of range'),
            (("-slot",), "flag needs an argument: -slot"),
            (("-type", "onlineolt", "-slot"), "flag needs an argument: -slot"),
            (("-x=5",), "flag provided but not defined: -x"),
            (("-bogus",), "flag provided but not defined: -bogus"),
            (("-=3",), "bad flag syntax: -=3"),
            (("---slot=3",), "bad flag syntax: ---slot=3"),
            (("---slot=1",), "bad flag syntax: ---slot=1"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_usage_error(self.run_sensor(*args), message)
                self.assertEqual(self.files(), [])

    def test_argument_bytes_reach_the_parser_as_they_are(self):
        # A control character, a quote and a letter beyond ASCII, quoted in
        # the message as the Unix argv holds them.
        self.needs_posix("a Windows exe gets its arguments in the active code page")
        self.assert_usage_error(self.run_sensor("-slot=\x01\"é"),
                                'invalid value "\\x01\\"é" for flag -slot: parse error')
        self.assertEqual(self.files(), [])

    def test_arguments_survive_the_windows_command_line(self):
        # Quotes, spaces and empty words go through the command line that
        # Windows hands a program; a wildcard reaches the parser as is, even
        # where a file matches it.
        self.needs_windows("the command line a Windows program parses itself")
        self.write_file("olt_1.xml", b"")
        cases = [
            (["-slot", "*"], 'invalid value "*" for flag -slot: parse error'),
            (["-slot", "olt_?.xml"], 'invalid value "olt_?.xml" for flag -slot: parse error'),
            (["-slot", 'a "b" c\\'], 'invalid value "a \\"b\\" c\\\\" for flag -slot: '
                                     'parse error'),
            (["-slot", ""], 'invalid value "" for flag -slot: parse error'),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_usage_error(self.run_sensor(*args), message)
                self.assertEqual(self.files(), ["olt_1.xml"])


class Addresses(CommandLineTest):
    def test_addresses_that_name_another_place_are_refused_before_any_file(self):
        # Slashes, backslashes and colons (drive letters, alternate data
        # streams) in the address never reach a file name.
        outside = tempfile.mkdtemp(prefix="oltsensor-outside-")
        self.addCleanup(shutil.rmtree, outside)
        os.mkdir(self.path("sub"))
        self.write_file(os.path.join("sub", "olt_x_online.xml"), b"<other/>")
        cases = [
            ("../x", '"../x"'),
            ("a\\b", '"a\\\\b"'),
            ("::1", '"::1"'),
            (outside + "/q", '"%s/q"' % outside),
            ("a/\n\x1b[2Jb", '"a/\\n\\x1b[2Jb"'),
            ("sub/x", '"sub/x"'),
            ("sub\\x", '"sub\\\\x"'),
            ("..\\x", '"..\\\\x"'),
            ("C:x", '"C:x"'),
            ("x:stream", '"x:stream"'),
            ("\\\\host\\share\\x", '"\\\\\\\\host\\\\share\\\\x"'),
            # Its longest file names would exceed 255 bytes.
            ("1" * 233, '"%s"' % ("1" * 233)),
        ]
        # Bytes beyond ASCII reach a Windows exe through its command line's
        # code page, so only the native runner shows them as given.
        if RUNNER.posix:
            cases.append(("é" * 117, '"%s"' % ("é" * 117)))
        for address, shown in cases:
            for kind in [("-type", "onlineolt"), ("-slot", "3"),
                         ("-type", "onlineslot", "-slot", "2")]:
                with self.subTest(address=address, kind=kind):
                    self.assert_fatal(self.run_sensor("-address", address, *kind),
                                      "-address value=%s é inválido" % shown)
                    self.assertEqual(self.files(), ["sub"])
                    self.assertEqual(os.listdir(self.path("sub")), ["olt_x_online.xml"])
                    self.assertEqual(self.read_file(os.path.join("sub", "olt_x_online.xml")),
                                     b"<other/>")
                    self.assertEqual(os.listdir(outside), [])

    def test_addresses_ending_like_another_address_file_are_refused(self):
        # "x_status" would stamp its lock on the state report of "x", and
        # "x_status_slot_3" on that of slot 3 of "x".
        self.fresh_lock("x")
        self.write_file("olt_x_status.xml", document(b"state of x"))
        self.write_file("olt_x_status_slot_3.xml", b"state of slot 3 of x")
        before = self.snapshot()
        kinds = [("-type", "onlineolt"), ("-slot", "3"), ("-type", "statusolt"),
                 ("-type", "statusslot", "-slot", "3")]
        for address in ["x_status", "x_status_slot_3", "_status_slot_16"]:
            for kind in kinds:
                with self.subTest(address=address, kind=kind):
                    self.assert_fatal(self.run_sensor("-address", address, *kind),
                                      '-address value="%s" é inválido' % address)
        self.assertEqual(self.snapshot(), before)
        self.assert_printed(self.run_sensor("-address", "x", "-type", "statusolt"),
                            document(b"state of x"))

    def test_addresses_that_name_another_addresses_files_are_refused(self):
        # The lock file of "x_online" is the per-OLT report of "x", that of
        # "x_slot_3" a per-slot report of "x".
        for address in ["x_online", "10.0.0.1_slot_3", "x_slot_16", "x_slot_007"]:
            for kind in [("-type", "onlineolt"), ("-slot", "3")]:
                with self.subTest(address=address, kind=kind):
                    self.assert_fatal(self.run_sensor("-address", address, *kind),
                                      '-address value="%s" é inválido' % address)
        self.assertEqual(self.files(), [])

    def test_reserved_endings_are_compared_as_the_file_system_compares_names(self):
        # Windows folds case in file names: "x_ONLINE" would stamp its lock
        # on the per-OLT report of "x". POSIX tells the names apart, so there
        # such an address is an OLT of its own.
        self.fresh_lock("x")
        self.write_file("olt_x_online.xml", document(b"olt x"))
        self.write_file("olt_x_signal.xml", document(b"signal of x"))
        addresses = ["x_ONLINE", "x_Status", "x_SIGNAL", "x_Signal_Stamp", "x_SLOT_3",
                     "x_Status_Slot_3", "x_SIGNAL_SLOT_12"]
        for address in addresses:
            with self.subTest(address=address):
                if RUNNER.posix:
                    self.fresh_lock(address)
                    self.assert_no_report(self.run_sensor("-address", address, "-type",
                                                          "onlineolt"),
                                          "olt_%s_online.xml" % address)
                else:
                    before = self.snapshot()
                    self.assert_fatal(self.run_sensor("-address", address, "-type", "onlineolt"),
                                      '-address value="%s" é inválido' % address)
                    self.assertEqual(self.snapshot(), before)
        self.assert_printed(self.run_sensor("-address", "x", "-type", "onlineolt"),
                            document(b"olt x"))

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


class OutcomeOfTheStamp(CommandLineTest):
    """Within the window of a stamp a call shows the outcome of the capture
    that made it: an outcome written before the stamp is an earlier
    capture's, left because the later one could not record its own."""

    def local(self, epoch):
        t = datetime.datetime.fromtimestamp(int(epoch), zoneinfo.ZoneInfo(TZ))
        return t.strftime("%Y/%m/%d %H:%M:%S")

    def test_an_outcome_older_than_the_stamp_is_not_that_captures(self):
        report = document(b"olt")
        cases = [
            # outcome's state, its age against the stamp (seconds), status,
            # the text, or None for the report
            ("failed", -120, 1, "unrecorded"),
            ("started", -120, 1, "unrecorded"),
            ("completed", -120, 0, None),
            ("failed", 2, 1, "failed"),
            ("started", 0, 1, "stopped"),
            ("completed", 2, 0, None),
        ]
        for state, offset, status, says in cases:
            with self.subTest(state=state, offset=offset):
                self.fresh_lock(age=30)
                stamp = os.stat(self.path("olt_127.0.0.1.xml")).st_mtime
                self.write_file("olt_127.0.0.1_online.xml", report)
                at = int(stamp) + offset
                self.write_file("olt_127.0.0.1_capture.txt", "%s %d\n%s" % (
                    state, at, "Erro capturando AuthList; OLT 127.0.0.1\n" if state == "failed"
                    else ""))
                run = self.run_sensor("-type", "onlineolt")
                if says is None:
                    self.assert_printed(run, report)
                    continue
                olt = "A captura da OLT 127.0.0.1"
                text = {
                    "unrecorded": "%s iniciada em %s não deixou resultado: seu resultado não pôde "
                                  "ser gravado em olt_127.0.0.1_capture.txt; a próxima leitura é "
                                  "em %s" % (olt, self.local(stamp), self.local(stamp + 300)),
                    "failed": "%s falhou em %s: Erro capturando AuthList; OLT 127.0.0.1; a "
                              "próxima leitura é em %s" % (olt, self.local(at),
                                                           self.local(stamp + 60)),
                    "stopped": "%s iniciada em %s não terminou: ainda está em andamento, ou foi "
                               "interrompida, por exemplo pelo timeout do sensor no PRTG; se "
                               "persistir, aumente o timeout do sensor (README: Settings, "
                               "Timeout)" % (olt, self.local(at)),
                }[says]
                self.assert_fatal(run, text)


class LockStampCannotBeWritten(CommandLineTest):
    """Without its lock stamp a capture would hold off no other call: every
    call of every sensor of the OLT would read it. So the call ends before
    the OLT is read. A socket on the OLT's port stands in for the OLT (as
    root, who may bind port 161) and must see no request."""

    def setUp(self):
        super().setUp()
        # On this runner's network (sensor_calls.OLT_NETWORKS): the suites of
        # the native sensor and of each exe bind the port each of its own.
        self.OLT = olt_address("command_line_" + RUNNER.name, 7)
        # 262 characters that still resolve: the first part is octal 0177.
        self.LONG = "0" * (262 - len(self.OLT)) + "177" + self.OLT[3:]
        self.addCleanup(os.chmod, self.dir, 0o700)
        self.olt = None
        if ROOT:
            self.olt = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.addCleanup(self.olt.close)
            self.olt.bind((self.OLT, 161))
            self.olt.setblocking(False)

    def entries(self):
        """{name: (mode, mtime_ns, content)} of everything in the directory."""
        found = {}
        for name in self.files():
            st = os.lstat(self.path(name))
            content = self.read_file(name) if os.path.isfile(self.path(name)) else None
            found[name] = (st.st_mode, st.st_mtime_ns, content)
        return found

    def stale_lock(self, address, mode):
        path = self.path("olt_%s.xml" % address)
        self.write_file(os.path.basename(path), LOCK_STAMP_TEXT, age=3600)
        os.chmod(path, mode)

    def old_directory(self, name):
        os.mkdir(self.path(name))
        self.set_age(name, 3600)

    def test_the_call_ends_before_the_olt_is_read(self):
        lock = "olt_%s.xml" % self.OLT
        capture_lock = "olt_%s.lck" % self.OLT
        signal_stamp = "olt_%s_signal_stamp.xml" % self.OLT
        full_disk = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                     'mount -t tmpfs -o size=64k,mode=0755 tmpfs "$1" && cd "$1" && '
                     '{ dd if=/dev/zero of=filler bs=4096 2>/dev/null; shift; exec "$@"; }',
                     "sh", self.dir]
        cases = [
            # name, arrange, address, command prefix (POSIX only), needs
            # root, message
            ("a directory at the lock's name", lambda: self.old_directory(lock), self.OLT, None,
             False,
             re.escape("Erro gerando arquivo de lock %s: rename %s: " % (lock, lock))
             + RUNNER.reason(errno.EISDIR)),
            # Only a regular file is a stamp: a fresh directory holds off
            # nothing, and the stamp's write says why it cannot be made.
            ("a fresh directory at the lock's name", lambda: os.mkdir(self.path(lock)), self.OLT,
             None, False,
             re.escape("Erro gerando arquivo de lock %s: rename %s: " % (lock, lock))
             + RUNNER.reason(errno.EISDIR)),
            ("a fresh directory at the signal stamp's name",
             lambda: os.mkdir(self.path(signal_stamp)), self.OLT, None, False,
             re.escape("Erro gerando arquivo de stamp do sinal %s: rename %s: "
                       % (signal_stamp, signal_stamp)) + RUNNER.reason(errno.EISDIR)),
            # The capture lock an earlier call left, and a read-only stamp.
            ("a read-only lock file in a read-only directory",
             lambda: (self.write_file(capture_lock, b""), self.stale_lock(self.OLT, 0o444),
                      os.chmod(self.dir, 0o555)),
             self.OLT, NO_OVERRIDE, False,
             re.escape("Erro gerando arquivo de lock %s: open %s: " % (lock, lock))
             + RUNNER.reason(errno.EACCES)),
            # A call that cannot take the capture's lock does not capture.
            ("a directory that takes no capture lock",
             lambda: (self.stale_lock(self.OLT, 0o644), os.chmod(self.dir, 0o555)),
             self.OLT, NO_OVERRIDE, False,
             re.escape("Erro gerando arquivo de lock %s: open %s: " % (capture_lock, capture_lock))
             + RUNNER.reason(errno.EACCES)),
            ("a full disk", lambda: None, self.OLT, full_disk, True,
             re.escape("Erro gerando arquivo de lock %s: write " % lock)
             + r"\.oltsensor-[0-9a-f]{16}\.tmp: " + RUNNER.reason(errno.ENOSPC)),
        ]
        for name, arrange, address, prefix, needs_root, message in cases:
            with self.subTest(name):
                if prefix is not None:
                    self.needs_posix("permission bits and mounts")
                if needs_root and not ROOT:
                    self.skipTest("a private mount namespace needs root")
                os.chmod(self.dir, 0o755)
                for entry in os.listdir(self.dir):
                    path = self.path(entry)
                    shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)
                arrange()
                before = self.entries()
                kind = "signalolt" if "signal" in name else "onlineolt"
                run = self.run_sensor("-address", address, "-type", kind,
                                      **({"prefix": prefix} if prefix else {}))
                self.assertEqual(run.status, 1, run)
                match = LOG_LINE.match(run.err.decode("utf-8").rstrip("\n"))
                self.assertIsNotNone(match, run)
                logged = match.group(2)
                self.assertRegex(logged, "^" + message + "$")
                self.assert_log_lines(run, [logged])
                self.assertEqual(error_text(run.out), logged)
                self.assertEqual(self.entries(), before)
                if self.olt is not None:
                    with self.assertRaises(BlockingIOError, msg="the OLT was read"):
                        self.olt.recv(65535)


class AddressTooLongForItsFiles(LockStampCannotBeWritten):
    """An address whose longest file names the file system would refuse is
    refused itself, as the other refused addresses are: before any file is
    made or the OLT asked, the limit in the document."""

    def test_it_is_refused_before_the_olt_is_read(self):
        message = '-address value="%s" é inválido' % self.LONG
        for kind in ["onlineolt", "signalolt", "healtholt"]:
            with self.subTest(kind):
                run = self.run_sensor("-address", self.LONG, "-type", kind)
                self.assert_log_lines(run, [message])
                self.assertEqual((run.status, error_text(run.out)), (1, message + (
                    ": seus nomes de arquivo teriam até 285 bytes, acima dos 255 que um sistema "
                    "de arquivos aceita (um endereço tem no máximo 232 bytes)")), run)
                self.assertEqual(self.entries(), {})
                if self.olt is not None:
                    with self.assertRaises(BlockingIOError, msg="the OLT was read"):
                        self.olt.recv(65535)

    # The table of the class above runs once, there.
    test_the_call_ends_before_the_olt_is_read = None


def main():
    global RUNNER
    if len(sys.argv) < 2 or sys.argv[1] not in RUNNERS:
        sys.exit("usage: test_command_line.py native SENSOR [unittest options]\n"
                 "       test_command_line.py wine EXE PREFIX REPO [unittest options]")
    RUNNER = RUNNERS[sys.argv[1]](sys.argv[2:])
    print("runner: %s" % RUNNER.name, file=sys.stderr, flush=True)
    unittest.main(argv=[sys.argv[0]] + RUNNER.rest, verbosity=2)


if __name__ == "__main__":
    main()
