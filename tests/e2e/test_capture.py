"""Capture runs against simulated OLTs: every report file that a run leaves,
byte for byte, against the documents computed from the OLT's description."""
import os

import harness
from harness import EndToEnd

# Slots and PONs in mixed order, walk order unlike slot order (explicit rows,
# negative INTEGER row indexes), every status code 0 to 4 and codes above 4,
# two rows at one position (counted once), slots above 16, and a row at slot
# 0, PON 0, ONU 0, which no position index holds: left out of every count
# with a log line.
MIXED = {"onus": [
    {"slot": 3, "pon": 12, "onu": 1, "status": 1, "row": 7},
    {"slot": 3, "pon": 2, "onu": 7, "status": 0, "row": 8},
    {"slot": 3, "pon": 2, "onu": 8, "status": 1, "row": 2},
    {"slot": 3, "pon": 2, "onu": 9, "status": 1, "row": 4294967295},
    {"slot": 3, "pon": 9, "onu": 1, "status": 2, "row": 2147483648},
    {"slot": 1, "pon": 4, "onu": 9, "status": 1, "row": 1},
    {"slot": 1, "pon": 4, "onu": 9, "status": 1, "row": 30},
    {"slot": 1, "pon": 1, "onu": 1, "status": 3, "row": 31},
    {"slot": 1, "pon": 1, "onu": 2, "status": 4, "row": 32},
    {"slot": 1, "pon": 1, "onu": 3, "status": 5, "row": 33},
    {"slot": 1, "pon": 1, "onu": 4, "status": 1, "row": 34, "type": 862,
     "mac": "00 00 ff 80 00 00", "password": "00 00 61 00 62 00 00"},
    {"slot": 16, "pon": 63, "onu": 2047, "status": 1, "row": 40},
    {"slot": 16, "pon": 16, "onu": 1, "status": 255, "row": 41, "type": 0},
    {"slot": 0, "pon": 0, "onu": 0, "status": 1, "row": 0},
    {"slot": 20, "pon": 5, "onu": 100, "status": 1, "row": 50},
    {"slot": 20, "pon": 5, "onu": 101, "status": 4294967295, "row": 51},
    {"slot": 20, "pon": 6, "onu": 1, "status": 2147483649, "row": 52},
    {"slot": 9, "pon": 1, "onu": 1, "status": 0, "row": 60},
    {"slot": 9, "pon": 1, "onu": 2, "status": 3, "row": 61},
]}

# ONU position indexes of 2^31 and above (slots 64 to 127); PON 0 is no
# place of the position index, so that row is left out with a log line.
UPPER_SLOTS = {"onus": [
    {"slot": 63, "pon": 63, "onu": 2047, "status": 1},
    {"slot": 64, "pon": 0, "onu": 1, "status": 1},
    {"slot": 100, "pon": 7, "onu": 3, "status": 1},
    {"slot": 100, "pon": 7, "onu": 4, "status": 0},
    {"slot": 127, "pon": 63, "onu": 2047, "status": 1},
]}

# ONUs whose status the OLT does not give as an INTEGER: the agent answers
# noSuchInstance for a missing status row; other value kinds are not codes.
# Such an ONU is not ONLINE, but its PON and slot are listed. The 600 ONLINE
# ONUs of slot 1 keep the six without a value within the 1% of the ONUs that
# a capture reads as an OLT that changed between its walk and its GETs (more
# fail it: test_capture_outcome).
UNREADABLE_STATUS = {"onus": [
    {"slot": 1, "pon": pon, "onu": onu, "status": 1}
    for pon in range(1, 11) for onu in range(1, 61)] + [
    {"slot": 2, "pon": 1, "onu": 1, "status": 1},
    {"slot": 2, "pon": 1, "onu": 2, "status": None},
    {"slot": 2, "pon": 3, "onu": 1, "status_raw": "66|1"},
    {"slot": 2, "pon": 4, "onu": 1, "status_raw": "4|1"},
    {"slot": 2, "pon": 5, "onu": 1, "status_raw": "5|"},
    {"slot": 5, "pon": 1, "onu": 1, "status": None},
    {"slot": 6, "pon": 2, "onu": 1, "status_raw": "65|1"},
    {"slot": 6, "pon": 2, "onu": 2, "status": 1},
]}

# ONUs in every state on several PONs of three slots: a feeder cut on PON 2
# of slot 3 (FIBER-CUT), homes without power here and there (POWER-CUT),
# OFFLINE, UNKNOWN (4), codes that name no state (5, 255, 2^32-1) and a
# status the OLT does not give as an INTEGER.
STATES = {"onus": [
    {"slot": 3, "pon": 2, "onu": n, "status": 0} for n in range(1, 9)] + [
    {"slot": 3, "pon": 2, "onu": 9, "status": 1},
    {"slot": 3, "pon": 1, "onu": 1, "status": 1},
    {"slot": 3, "pon": 1, "onu": 2, "status": 2},
    {"slot": 3, "pon": 1, "onu": 3, "status": 3},
    {"slot": 3, "pon": 1, "onu": 4, "status": 4},
    {"slot": 3, "pon": 1, "onu": 5, "status": 5},
    {"slot": 3, "pon": 16, "onu": 1, "status": 255},
    {"slot": 3, "pon": 16, "onu": 2, "status": 4294967295},
    {"slot": 3, "pon": 16, "onu": 3, "status": None},
    {"slot": 3, "pon": 16, "onu": 4, "status": 2},
    {"slot": 1, "pon": 4, "onu": 1, "status": 1},
    {"slot": 1, "pon": 4, "onu": 2, "status": 0},
    {"slot": 1, "pon": 7, "onu": 1, "status": 2},
    {"slot": 12, "pon": 1, "onu": 1, "status": 3},
    {"slot": 12, "pon": 1, "onu": 1, "status": 3, "row": 900},
]}

# A malformed OLT: more than 22 PONs in slot 1 and more than 22 slots, so the
# state documents list the first 22 and say so.
MANY_GROUPS = {"onus": [{"slot": 1, "pon": pon, "onu": 1, "status": pon % 4}
                        for pon in range(1, 31)],
               "grid": {"slots": list(range(2, 26)), "pons": [1], "onus_per_pon": 2,
                        "status_cycle": [0, 1, 3]}}

# Request batches of 90 OIDs: 15 ONUs fill one GET of the authorisation
# columns, 90 ONUs one GET of the status column; one more starts the next.
CASES = [
    # name, description, slot printed (None: the per-OLT report)
    ("mixed slots, PONs, codes and rows", MIXED, 3),
    ("mixed, per-OLT report", MIXED, None),
    ("position indexes from 2^31 up", UPPER_SLOTS, None),
    ("15 ONUs", {"grid": {"slots": [4], "pons": [3], "onus_per_pon": 15}}, 4),
    ("16 ONUs", {"grid": {"slots": [4], "pons": [3], "onus_per_pon": 16,
                          "status_cycle": [1, 3]}}, 4),
    ("90 ONUs", {"grid": {"slots": [2, 1], "pons": [5, 2, 1], "onus_per_pon": 15,
                          "status_cycle": [1, 1, 0]}}, 2),
    ("91 ONUs", {"grid": {"slots": [7], "pons": [1], "onus_per_pon": 91,
                          "status_cycle": [4, 1, 2]}}, 7),
    ("status rows missing or not INTEGER", UNREADABLE_STATUS, 2),
    ("status rows missing or not INTEGER, per-OLT report", UNREADABLE_STATUS, None),
    ("every state on several PONs", STATES, 3),
    ("more than 22 PONs and slots", MANY_GROUPS, None),
    ("a few hundred ONUs", {"grid": {"slots": [12, 2, 5], "pons": 8, "onus_per_pon": 20,
                                     "status_cycle": [1, 0, 1, 2, 1, 3, 4, 1, 6]}}, 12),
]


class CaptureRun(EndToEnd):
    def test_reports_match_the_olt(self):
        for n, (name, desc, slot) in enumerate(CASES):
            with self.subTest(name):
                self.setUp()
                address = harness.olt_address(100 + n)
                self.start_olt(desc, address)
                expected = harness.simolt.expected_reports(desc, address)
                if slot is None:
                    run = self.run_sensor(*self.capture_args(address))
                    printed = expected[harness.simolt.olt_file_name(address)]
                else:
                    run = self.run_sensor(*self.capture_args(address, "onlineslot", slot))
                    printed = expected[harness.simolt.slot_file_name(address, slot)]
                # A normal run that printed the report; its log names each
                # row left out of the counts.
                self.assertEqual(run.status, 0, run)
                self.assertEqual(run.out, printed.encode() + b"\n", run)
                self.assert_log_lines(run, harness.simolt.left_out_notes(desc))
                self.assert_reports(expected, also=[harness.simolt.lock_file_name(address)])
                self.assert_lock_stamped(address, run)

    def test_state_reports_are_printed(self):
        # A capture started by a state kind writes every report; the other
        # kinds then print what it stored.
        cases = [
            ("state of one slot", STATES, "statusslot", 3),
            ("state of the OLT", STATES, "statusolt", None),
            ("state of a malformed OLT", MANY_GROUPS, "statusolt", None),
            ("state of a slot of more than 22 PONs", MANY_GROUPS, "statusslot", 1),
        ]
        simolt = harness.simolt
        for n, (name, desc, kind, slot) in enumerate(cases):
            with self.subTest(name):
                self.setUp()
                address = harness.olt_address(90 + n)
                self.start_olt(desc, address)
                expected = simolt.expected_reports(desc, address)
                run = self.run_sensor(*self.capture_args(address, kind, slot))
                self.assert_printed(run, expected[simolt.status_slot_file_name(address, slot)
                                                  if slot else simolt.status_olt_file_name(address)])
                self.assert_reports(expected, also=[simolt.lock_file_name(address)])
                self.assert_lock_stamped(address, run)
                before = self.snapshot()
                for other, shown in [(("statusolt",), simolt.status_olt_file_name(address)),
                                     (("statusslot", 1), simolt.status_slot_file_name(address, 1)),
                                     (("onlineolt",), simolt.olt_file_name(address)),
                                     (("onlineslot", 1), simolt.slot_file_name(address, 1))]:
                    self.assert_printed(self.run_sensor(*self.capture_args(address, *other)),
                                        expected[shown])
                self.assertEqual(self.snapshot(), before)

    def test_default_community(self):
        address = harness.olt_address(40)
        desc = {"onus": [{"slot": 2, "pon": 1, "onu": 1}]}
        self.start_olt(desc, address, community="wenk")
        run = self.run_sensor("-address", address, "-slot", "2")
        expected = harness.simolt.expected_reports(desc, address)
        self.assert_printed(run, expected[harness.simolt.slot_file_name(address, 2)])

    def test_olt_without_onus(self):
        # With nothing after the index column the walk meets endOfMibView;
        # with status rows after it, a name outside the column.
        extra_status = {"extra": ["1.3.6.1.4.1.5875.800.3.10.1.1.11.34078976|2|1"]}
        for n, desc in enumerate([{}, extra_status]):
            with self.subTest(desc=desc):
                self.setUp()
                address = harness.olt_address(41 + n)
                self.start_olt(desc, address)
                run = self.run_sensor(*self.capture_args(address, "onlineslot", 1))
                self.assert_no_report(run, harness.simolt.slot_file_name(address, 1))
                empty = ('<?xml version="1.0"?><prtg><result><channel>Total</channel>'
                         '<value>0</value><unit>Custom</unit><customUnit>ONUs</customUnit>'
                         '</result></prtg>')
                self.assertEqual(len(empty), 139)
                expected = harness.simolt.expected_reports({}, address)
                self.assertEqual(expected[harness.simolt.olt_file_name(address)], empty)
                self.assert_reports(expected, also=[harness.simolt.lock_file_name(address)])
                self.assertEqual(len(expected), 2)  # the per-OLT online and state reports
                run = self.run_sensor(*self.capture_args(address))
                self.assert_printed(run, empty)

    def test_slot_that_left_the_olt_is_not_shown_as_current(self):
        address = harness.olt_address(43)
        before = {"onus": [{"slot": 5, "pon": 1, "onu": 1}, {"slot": 6, "pon": 1, "onu": 1}]}
        after = {"onus": [{"slot": 6, "pon": 1, "onu": 1, "status": 3}]}
        olt = self.start_olt(before, address)
        self.assert_printed(self.run_sensor(*self.capture_args(address)),
                            harness.simolt.expected_reports(before, address)[
                                harness.simolt.olt_file_name(address)])
        slot5 = harness.simolt.slot_file_name(address, 5)
        old_slot5 = self.read_file(slot5)
        self.set_age(slot5, 3600)
        slot5_mtime = os.stat(self.path(slot5)).st_mtime_ns
        state5 = harness.simolt.status_slot_file_name(address, 5)
        old_state5 = self.read_file(state5)
        self.set_age(state5, 3600)
        state5_mtime = os.stat(self.path(state5)).st_mtime_ns

        olt.serve(after)
        self.set_age(harness.simolt.lock_file_name(address), 301)
        # Without its history the capture writes a first capture's reports;
        # what a history makes of changed states is test_history's.
        os.remove(self.path(harness.simolt.history_file_name(address)))
        run = self.run_sensor(*self.capture_args(address, "onlineslot", 5))
        # Its file stays, but an hour-old count is no current reading.
        self.assert_error_document(run, 1, "Relatório %s desatualizado há 60 minutos" % slot5)
        self.assert_log_lines(run, ["Relatório %s desatualizado há 60 minutos" % slot5])
        self.assertEqual(self.read_file(slot5), old_slot5)
        expected = harness.simolt.expected_reports(after, address)
        self.assert_reports(expected, also=[harness.simolt.lock_file_name(address), slot5, state5])
        self.assertEqual(os.stat(self.path(slot5)).st_mtime_ns, slot5_mtime)
        self.assertEqual(os.stat(self.path(state5)).st_mtime_ns, state5_mtime)
        # Its state report is as old, and just as little current.
        run = self.run_sensor(*self.capture_args(address, "statusslot", 5))
        self.assert_error_document(run, 1, "Relatório %s desatualizado há 60 minutos" % state5)
        self.assert_log_lines(run, ["Relatório %s desatualizado há 60 minutos" % state5])
        self.assertEqual(self.read_file(state5), old_state5)

    def test_capture_writes_only_in_the_working_directory(self):
        # The lock file's name links to a file elsewhere, and a killed run
        # left a temporary file behind: the capture replaces the link with
        # its stamp, leaves the other file alone and removes the old
        # temporary file, but not one that another run may be writing.
        address = harness.olt_address(44)
        desc = {"onus": [{"slot": 2, "pon": 1, "onu": 1}]}
        self.start_olt(desc, address)
        outside = self.agents_root  # any directory but the working one
        victim = os.path.join(outside, "victim")
        with open(victim, "wb") as f:
            f.write(b"not the sensor's")
        os.utime(victim, (1e9, 1e9))  # an old stamp, as far as the link tells
        lock = harness.simolt.lock_file_name(address)
        os.symlink(victim, self.path(lock))
        old_temporary = ".oltsensor-00112233445566ff.tmp"
        recent_temporary = ".oltsensor-aabbccddeeff0011.tmp"
        self.write_file(old_temporary, b"<half a report")
        self.set_age(old_temporary, 3600)
        self.write_file(recent_temporary, b"<being written")

        run = self.run_sensor(*self.capture_args(address, "onlineslot", 2))
        expected = harness.simolt.expected_reports(desc, address)
        self.assert_printed(run, expected[harness.simolt.slot_file_name(address, 2)])
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"not the sensor's")
        self.assertFalse(os.path.islink(self.path(lock)))
        self.assert_lock_stamped(address, run)
        self.assert_reports(expected, also=[lock, recent_temporary])


if __name__ == "__main__":
    harness.main()
