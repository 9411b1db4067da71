"""The sensor command as PRTG runs it: arguments in, report bytes, log lines
and exit status out. Every case runs in a scratch working directory with a
fresh lock file where a capture must not start."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SENSOR = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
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

    def fresh_lock(self, address="127.0.0.1"):
        self.write("olt_%s.xml" % address, b"Tue Jun 9 08:03:07 +0000 UTC 2020")

    def files(self):
        return sorted(os.listdir(self.dir))

    def assert_fatal(self, result, message):
        status, out, err = result
        self.assertEqual(status, 1)
        self.assertEqual(out, b"")
        match = LOG_LINE.match(err)
        self.assertIsNotNone(match, err)
        self.assertEqual(match.group(1), message)

    def assert_usage_error(self, result, message):
        status, out, err = result
        self.assertEqual((status, out), (2, b""))
        self.assertEqual(err, message + "\nUsage of %s:\n" % SENSOR + USAGE)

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
        body = b"<?xml version=\"1.0\"?><prtg>\r\n\x00\xff</prtg>"
        for slot in (1, 8, 16):
            self.write("olt_127.0.0.1_slot_%d.xml" % slot, body + b"%d" % slot)
        for args, slot in [(("-slot", "1"), 1), (("-slot", "16"), 16), (("-slot=0x10",), 16),
                           (("--slot=010",), 8), (("-slot", "0b1000"), 8)]:
            with self.subTest(args=args):
                self.assertEqual(self.run_sensor(*args), (0, body + b"%d\n" % slot, ""))

    def test_option_forms_and_repeats(self):
        self.fresh_lock("b")
        self.write("olt_b_slot_3.xml", b"three")
        for args in [("-address", "a", "-address", "b", "-slot", "3"),
                     ("--address=b", "--slot=3"), ("-address=b", "-slot=3", "--", "-slot", "4"),
                     ("-address", "b", "-slot", "3", "-", "-slot", "4")]:
            with self.subTest(args=args):
                self.assertEqual(self.run_sensor(*args), (0, b"three\n", ""))

    def test_the_olt_report_reads_no_slot(self):
        self.fresh_lock()
        self.write("olt_127.0.0.1_online.xml", b"whole olt")
        for args in [(), ("-slot", "99"), ("-slot", "-5")]:
            with self.subTest(args=args):
                self.assertEqual(self.run_sensor("-type", "onlineolt", *args),
                                 (0, b"whole olt\n", ""))

    def test_state_reports_are_printed_like_the_online_ones(self):
        self.fresh_lock()
        for name in ["slot_3", "online", "status_slot_3", "status_slot_16", "status"]:
            self.write("olt_127.0.0.1_%s.xml" % name, b"<prtg>\r\n\x00" + name.encode())
        cases = [
            (("-type", "statusslot", "-slot", "3"), b"status_slot_3"),
            (("-type", "statusslot", "-slot=0x10"), b"status_slot_16"),
            (("-type", "statusolt",), b"status"),
            (("-type", "statusolt", "-slot", "99"), b"status"),
            (("-type", "statusolt", "-slot", "-5"), b"status"),
        ]
        for args, name in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_sensor(*args), (0, b"<prtg>\r\n\x00" + name + b"\n", ""))
        # A slot whose state report was never written prints a single line feed.
        self.assertEqual(self.run_sensor("-type", "statusslot", "-slot", "4"), (0, b"\n", ""))

    def test_signal_reports_are_printed_under_their_own_stamp(self):
        # A fresh signal stamp, no lock stamp: no OLT is asked for either.
        self.write("olt_127.0.0.1_signal_stamp.xml", b"stamp")
        for name in ["signal_slot_3", "signal_slot_16", "signal"]:
            self.write("olt_127.0.0.1_%s.xml" % name, b"<prtg>\r\n\x00" + name.encode())
        cases = [
            (("-type", "signalslot", "-slot", "3"), b"<prtg>\r\n\x00signal_slot_3\n"),
            (("-type", "signalslot", "-slot=0x10"), b"<prtg>\r\n\x00signal_slot_16\n"),
            (("-type", "signalolt", "-slot", "99"), b"<prtg>\r\n\x00signal\n"),
            (("-type", "signalslot", "-slot", "4"), b"\n"),
        ]
        for args, printed in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_sensor(*args), (0, printed, ""))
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
            self.assertEqual(self.run_sensor("-type", kind, "-slot", "3"), (0, b"", ""))
        self.assertNotIn("olt_127.0.0.1.xml", self.files())

    def test_a_missing_report_prints_a_single_line_feed(self):
        self.fresh_lock()
        self.assertEqual(self.run_sensor("-slot", "5"), (0, b"\n", ""))
        self.assertEqual(self.run_sensor("-type", "onlineolt"), (0, b"\n", ""))
        self.assertEqual(self.files(), ["olt_127.0.0.1.xml"])

    def test_an_unreadable_report_prints_a_single_line_feed(self):
        self.fresh_lock()
        os.mkdir(os.path.join(self.dir, "olt_127.0.0.1_slot_2.xml"))
        self.assertEqual(self.run_sensor("-slot", "2"), (0, b"\n", ""))

    def test_reports_that_are_no_regular_file_or_too_large_print_a_line_feed(self):
        # None of these may block or exhaust memory; only the oversized one
        # says why.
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
                self.assertEqual((status, out), (0, b"\n"))
                self.assertEqual([LOG_LINE.match(l + "\n").group(1) for l in err.splitlines()],
                                 [m % slot for m in logged])

    def test_a_report_at_the_size_limit_is_printed(self):
        self.fresh_lock()
        body = b"r" * (1024 * 1024)
        self.write("olt_127.0.0.1_online.xml", body)
        self.assertEqual(self.run_sensor("-type", "onlineolt"), (0, body + b"\n", ""))

    def test_a_report_older_than_fifteen_minutes_is_not_printed_as_current(self):
        self.fresh_lock()
        for n, (age, minutes) in enumerate([(15 * 60 + 5, 15), (16 * 60, 16), (3 * 86400, 4320)]):
            name = "olt_127.0.0.1_slot_%d.xml" % (n + 1)
            with self.subTest(age=age):
                self.write(name, b"old count")
                t = time.time() - age
                os.utime(os.path.join(self.dir, name), (t, t))
                self.assert_fatal(self.run_sensor("-slot", str(n + 1)),
                                  "Relatório %s desatualizado há %d minutos" % (name, minutes))
        # Up to fifteen minutes a report is current.
        self.write("olt_127.0.0.1_online.xml", b"recent")
        t = time.time() - (15 * 60 - 20)
        os.utime(os.path.join(self.dir, "olt_127.0.0.1_online.xml"), (t, t))
        self.assertEqual(self.run_sensor("-type", "onlineolt"), (0, b"recent\n", ""))

    def test_a_failed_write_to_standard_output_is_fatal(self):
        self.fresh_lock()
        self.write("olt_127.0.0.1_online.xml", b"report")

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
                self.assert_fatal((p.returncode, b"", p.stderr.decode()),
                                  "Erro escrevendo o relatório na saída padrão")

    def test_unknown_report_kinds_print_nothing(self):
        for kind in ["ONLINESLOT", "OnlineOlt", "", "onlineslot ", "StatusOlt", "status",
                     "statusslot "]:
            with self.subTest(kind=kind):
                self.assertEqual(self.run_sensor("-type", kind, "-slot", "99"), (0, b"", ""))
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
        self.write("olt_x_status.xml", b"state of x")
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
                         (0, b"state of x\n", ""))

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


if __name__ == "__main__":
    if SENSOR is None:
        sys.exit("usage: test_command_line.py PATH_TO_OLTSENSOR")
    unittest.main(verbosity=1)
