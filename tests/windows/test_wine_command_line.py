"""The Windows exe's command line under wine: usage text and parse errors
byte for byte (LF only), the slot check, stored reports printed unchanged,
the freshness window read from Windows file times, the address refusal, and
log lines in the local time that Windows reports for several zones. Every
call that prints no report prints an error document with its reason (help
alone prints nothing on standard output).

These need no SNMP agent: every case either stops before a capture or finds
a fresh lock file."""
import os
import shutil
import xml.etree.ElementTree as ElementTree

import wine
from wine import WineTest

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


def usage(program):
    return b"Usage of " + program.encode() + b":\n" + USAGE_ENTRIES


def error_text(out):
    """The text of the error document that is all of `out` but its one LF
    (a single-line document, no CR), or None when `out` is none."""
    if not out.endswith(b"\n") or b"\n" in out[:-1] or b"\r" in out:
        return None
    try:
        root = ElementTree.fromstring(out[:-1])
    except ElementTree.ParseError:
        return None
    if root.tag != "prtg" or [e.tag for e in root] != ["error", "text"]:
        return None
    text = root.find("text").text
    return text if root.find("error").text == "1" and text and len(text) <= 2000 else None


class UsageAndParseErrors(WineTest):
    def expected_usage(self):
        return usage(wine.dos_path(wine.EXE))

    def test_help_prints_usage_only(self):
        for args in (["-h"], ["-help"], ["--help"], ["-slot", "3", "-h"]):
            with self.subTest(args=args):
                run = self.run_exe(*args)
                self.assertEqual((run.status, run.out, run.err), (2, b"", self.expected_usage()))

    def test_program_path_is_the_one_invoked(self):
        # cmd.exe passes the command line on as typed: argv[0] must reach the
        # usage text unchanged, neither completed to a full path nor given
        # the ".exe" it lacks.
        shutil.copy(wine.EXE, self.path("oltsensor.exe"))
        for typed in ("oltsensor", ".\\OltSensor.EXE"):
            with self.subTest(typed=typed):
                run = self.run_in_cmd(typed + " -help")
                self.assertEqual((run.status, run.out, run.err), (2, b"", usage(typed)))

    def test_parse_errors(self):
        # A file that a wildcard would match: "*" must reach the parser as is.
        self.write_file("olt_1.xml", b"")
        cases = [
            (["-slot", "abc"], 'invalid value "abc" for flag -slot: parse error'),
            (["-slot", "2147483648"],
             'invalid value "2147483648" for flag -slot: value out of range'),
            (["-slot", "*"], 'invalid value "*" for flag -slot: parse error'),
            (["-slot", "olt_?.xml"], 'invalid value "olt_?.xml" for flag -slot: parse error'),
            # Quotes and spaces survive the Windows command line round trip.
            (["-slot", 'a "b" c\\'], 'invalid value "a \\"b\\" c\\\\" for flag -slot: '
                                     'parse error'),
            (["-slot", ""], 'invalid value "" for flag -slot: parse error'),
            (["-bogus"], "flag provided but not defined: -bogus"),
            (["-type", "onlineolt", "-slot"], "flag needs an argument: -slot"),
            (["---slot=1"], "bad flag syntax: ---slot=1"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = self.run_exe(*args)
                self.assertEqual(run.status, 2, run)
                self.assertEqual(error_text(run.out), message, run)
                self.assertEqual(run.err, message.encode() + b"\n" + self.expected_usage())
                self.assertEqual(sorted(os.listdir(self.dir)), ["olt_1.xml"])


class SlotCheckAndLocalTime(WineTest):
    def test_slot_out_of_range_is_fatal_before_any_file(self):
        cases = [
            ([], "-slot value=-1 is invalid 127.0.0.1"),
            (["-slot", "0", "-address", "10.1.2.3"], "-slot value=0 is invalid 10.1.2.3"),
            (["-slot", "17"], "-slot value=17 is invalid 127.0.0.1"),
            (["stray", "-slot", "3"], "-slot value=-1 is invalid 127.0.0.1"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                run = self.run_exe(*args)
                self.assertEqual(run.status, 1, run)
                self.assertTrue(error_text(run.out).startswith(message), run)
                self.assert_log_lines(run, [message])
                self.assertEqual(os.listdir(self.dir), [])

    def test_log_time_is_local_time_of_the_zone(self):
        # Whole-hour, half-hour and 45-minute offsets, zones west and east,
        # and one zone of each hemisphere with summer time, so that whatever
        # the date one of them is in daylight saving time.
        for tz in ("UTC", "America/Sao_Paulo", "Asia/Kolkata", "Asia/Kathmandu",
                   "Europe/Berlin", "Australia/Sydney", "America/New_York",
                   "Pacific/Auckland"):
            with self.subTest(tz=tz):
                run = self.run_exe("-slot", "99", tz=tz)
                self.assertEqual(run.status, 1, run)
                self.assert_log_lines(run, ["-slot value=99 is invalid 127.0.0.1"])


class StoredReports(WineTest):
    ADDRESS = "127.0.20.250"
    LOCK = "olt_127.0.20.250.xml"
    SLOT_FILE = "olt_127.0.20.250_slot_3.xml"
    OLT_FILE = "olt_127.0.20.250_online.xml"

    # Bytes a text-mode C runtime would alter: LF (to CR LF), CR LF, Ctrl-Z
    # (end of file when reading), NUL and bytes above 127; and a document
    # larger than any one read or write. Each ends as a whole document does.
    ODD_BYTES = b"<?xml version=\"1.0\"?><prtg>\nline\r\nend\x1a after\x00\xe9\xff\n\n</prtg>"
    LARGE = (b"<?xml version=\"1.0\"?><prtg>"
             + b"".join(b"<result><channel>Pon %02d</channel></result>\n" % (i % 100)
                        for i in range(6000))
             + b"</prtg>")
    STORED = b"<prtg><stored/></prtg>"

    def fresh_lock(self, age=10):
        self.write_file(self.LOCK, b"Tue Dec 15 05:00:00 -0300 -03 2026", age=age)

    def test_stored_report_printed_byte_for_byte(self):
        for content in (self.ODD_BYTES, self.LARGE):
            for kind, name, extra in (("onlineslot", self.SLOT_FILE, ["-slot", "3"]),
                                      ("onlineolt", self.OLT_FILE, [])):
                with self.subTest(kind=kind, size=len(content)):
                    self.fresh_lock()
                    self.write_file(name, content)
                    before = self.snapshot()
                    run = self.run_exe("-address", self.ADDRESS, "-type", kind, *extra)
                    self.assertEqual(run.status, 0, run)
                    self.assertEqual(run.err, b"")
                    self.assertEqual(run.out, content + b"\n")
                    self.assertEqual(self.snapshot(), before)

    def test_missing_report_says_why_it_may_be_missing(self):
        self.fresh_lock()
        for args, name in ((["-type", "onlineslot", "-slot", "3"], self.SLOT_FILE),
                           (["-type", "onlineolt"], self.OLT_FILE),
                           (["-type", "onlineslot", "-slot", "0x10"],
                            "olt_127.0.20.250_slot_16.xml")):
            with self.subTest(args=args):
                run = self.run_exe("-address", self.ADDRESS, *args)
                self.assertEqual((run.status, run.err), (0, b""), run)
                self.assertTrue(error_text(run.out).startswith("No report %s yet: " % name), run)
                self.assertEqual(os.listdir(self.dir), [self.LOCK])

    def test_unknown_report_kind_names_the_kinds(self):
        for kind in ("ONLINESLOT", "onlinepon", ""):
            with self.subTest(kind=kind):
                run = self.run_exe("-address", self.ADDRESS, "-type", kind, "-slot", "3")
                self.assertEqual((run.status, run.err), (0, b""), run)
                self.assertEqual(error_text(run.out),
                                 '-type "%s" is no report kind; the kinds are onlineslot, '
                                 'onlineolt, statusslot, statusolt, signalslot and signalolt'
                                 % kind)
                self.assertEqual(os.listdir(self.dir), [])

    def test_freshness_window_from_file_times(self):
        # The window is read from the lock file's Windows modification time:
        # a conversion that is off by the zone offset or by the epoch of
        # FILETIME would start a capture here. Inside the window the stored
        # report is printed and nothing is written.
        self.write_file(self.OLT_FILE, self.STORED)
        # A stamp up to a minute ahead of the clock counts as fresh too.
        for age in (1, 120, 290, -45):
            for tz in ("UTC", "America/Sao_Paulo", "Asia/Kathmandu"):
                with self.subTest(age=age, tz=tz):
                    self.fresh_lock(age)
                    before = self.snapshot()
                    run = self.run_exe("-address", self.ADDRESS, "-type", "onlineolt", tz=tz)
                    self.assertEqual((run.status, run.out, run.err), (0, self.STORED + b"\n", b""))
                    self.assertEqual(self.snapshot(), before)

    def test_lock_file_reached_through_a_symbolic_link(self):
        # The freshness check follows a link to the file it names.
        self.write_file("real-lock", b"stamp", age=30)
        os.symlink("real-lock", self.path(self.LOCK))
        self.write_file(self.OLT_FILE, self.STORED)
        run = self.run_exe("-address", self.ADDRESS, "-type", "onlineolt")
        self.assertEqual((run.status, run.out, run.err), (0, self.STORED + b"\n", b""))


class ReportsThatAreNoCurrentReading(WineTest):
    ADDRESS = StoredReports.ADDRESS
    SLOT_FILE = StoredReports.SLOT_FILE

    def test_unreadable_oversized_and_stale_reports(self):
        # A directory, a report over 1 MiB or one that is no whole document
        # is no report (the latter two with a log line); one older than 15
        # minutes or dated more than a minute ahead is fatal. Each says so in
        # its error document.
        cut = StoredReports.LARGE[:4096]
        cases = [
            ("directory", lambda: os.mkdir(self.path(self.SLOT_FILE)), 0,
             "Report %s is no readable report" % self.SLOT_FILE, []),
            ("1 MiB and one byte",
             lambda: self.write_file(self.SLOT_FILE, b"x" * (1024 * 1024 + 1)), 0,
             "Relatório %s maior que 1048576 bytes" % self.SLOT_FILE,
             ["Relatório %s maior que 1048576 bytes" % self.SLOT_FILE]),
            ("cut short", lambda: self.write_file(self.SLOT_FILE, cut), 0,
             "Relatório %s incompleto: não termina em </prtg>" % self.SLOT_FILE,
             ["Relatório %s incompleto: não termina em </prtg>" % self.SLOT_FILE]),
            ("empty", lambda: self.write_file(self.SLOT_FILE, b""), 0,
             "Relatório %s incompleto: não termina em </prtg>" % self.SLOT_FILE,
             ["Relatório %s incompleto: não termina em </prtg>" % self.SLOT_FILE]),
            ("an hour old",
             lambda: self.write_file(self.SLOT_FILE, StoredReports.STORED, age=3600), 1,
             "Relatório %s desatualizado há 60 minutos" % self.SLOT_FILE,
             ["Relatório %s desatualizado há 60 minutos" % self.SLOT_FILE]),
            ("ten minutes ahead",
             lambda: self.write_file(self.SLOT_FILE, StoredReports.STORED, age=-630), 1,
             "Relatório %s com data no futuro (10 minutos à frente)" % self.SLOT_FILE,
             ["Relatório %s com data no futuro (10 minutos à frente)" % self.SLOT_FILE]),
        ]
        for name, make, status, out, logged in cases:
            with self.subTest(name):
                self.setUp()
                self.write_file(StoredReports.LOCK, b"stamp", age=10)
                make()
                run = self.run_exe("-address", self.ADDRESS, "-slot", "3")
                self.assertEqual(run.status, status, run)
                self.assertTrue(error_text(run.out).startswith(out), run)
                self.assert_log_lines(run, logged)


class AddressRefusal(WineTest):
    def test_address_naming_another_place_touches_no_file(self):
        # Slashes, backslashes and colons (drive letters, alternate data
        # streams) in the address never reach a file name.
        os.mkdir(self.path("sub"))
        self.write_file(os.path.join("sub", "olt_x_online.xml"), b"<other/>")
        for address in ("sub/x", "sub\\x", "..\\x", "C:x", "x:stream", "\\\\host\\share\\x"):
            for args in (["-type", "onlineolt"], ["-type", "onlineslot", "-slot", "2"]):
                with self.subTest(address=address, args=args):
                    before = self.snapshot()
                    run = self.run_exe("-address", address, *args)
                    self.assertNotEqual(run.status, 0, run)
                    self.assertIsNotNone(error_text(run.out), run)
                    self.assertEqual(self.snapshot(), before)
                    self.assertEqual(os.listdir(self.path("sub")), ["olt_x_online.xml"])


if __name__ == "__main__":
    wine.main()
