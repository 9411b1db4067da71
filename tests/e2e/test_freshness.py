"""The five-minute freshness window of the lock file: inside it a call prints
the stored report and leaves the OLT alone; after it a call captures again."""
import os

import harness
from harness import EndToEnd

STORED_SLOT = b'<?xml version="1.0"?><prtg><stored slot="4"/>\xff\x00</prtg>'
STORED_OLT = b'<?xml version="1.0"?><prtg><stored olt/>\r\n</prtg>'


class StoredReports(EndToEnd):
    """No OLT answers at these addresses: a call that tried a capture would
    log a failure instead of printing the stored file."""

    def prepare(self, address, lock_age):
        self.write_lock_stamp(address, age=lock_age)
        self.write_file(harness.simolt.slot_file_name(address, 4), STORED_SLOT)
        self.write_file(harness.simolt.olt_file_name(address), STORED_OLT)

    def test_fresh_lock_prints_stored_files_unchanged(self):
        # Up to a minute ahead of the clock a stamp is fresh too.
        for n, lock_age in enumerate([0, 120, 299, -50]):
            with self.subTest(lock_age=lock_age):
                self.setUp()
                address = harness.olt_address(10 + n)
                self.prepare(address, lock_age)
                before = self.snapshot()
                self.assert_printed(self.run_sensor(*self.capture_args(address, "onlineslot", 4)),
                                    STORED_SLOT)
                self.assert_printed(self.run_sensor(*self.capture_args(address)), STORED_OLT)
                # A slot whose file was never written says so.
                self.assert_no_report(self.run_sensor(*self.capture_args(address, "onlineslot", 5)),
                                      harness.simolt.slot_file_name(address, 5))
                self.assertEqual(self.snapshot(), before)


class WindowAgainstAnOlt(EndToEnd):
    FIRST = {"onus": [{"slot": 1, "pon": 2, "onu": 1}, {"slot": 2, "pon": 1, "onu": 1},
                      {"slot": 2, "pon": 1, "onu": 2, "status": 3}]}
    SECOND = {"onus": [{"slot": 1, "pon": 2, "onu": 1, "status": 0},
                       {"slot": 2, "pon": 1, "onu": 1}, {"slot": 2, "pon": 1, "onu": 2}]}

    def olt_doc(self, desc, address):
        return harness.simolt.expected_reports(desc, address)[harness.simolt.olt_file_name(address)]

    def slot_doc(self, desc, address, slot):
        return harness.simolt.expected_reports(desc, address)[
            harness.simolt.slot_file_name(address, slot)]

    def test_second_call_within_window_does_not_need_the_olt(self):
        address = harness.olt_address(20)
        olt = self.start_olt(self.FIRST, address)
        first = self.run_sensor(*self.capture_args(address, "onlineslot", 2))
        self.assert_printed(first, self.slot_doc(self.FIRST, address, 2))
        olt.stop()
        before = self.snapshot()
        self.assert_printed(self.run_sensor(*self.capture_args(address, "onlineslot", 1)),
                            self.slot_doc(self.FIRST, address, 1))
        self.assert_printed(self.run_sensor(*self.capture_args(address)),
                            self.olt_doc(self.FIRST, address))
        self.assertEqual(self.snapshot(), before)

    def test_lock_file_301_seconds_old_causes_a_capture(self):
        address = harness.olt_address(21)
        olt = self.start_olt(self.FIRST, address)
        self.assert_printed(self.run_sensor(*self.capture_args(address)),
                            self.olt_doc(self.FIRST, address))
        olt.serve(self.SECOND)
        self.set_age(harness.simolt.lock_file_name(address), 301)
        # Without its history the capture writes a first capture's reports;
        # what a history makes of changed states is test_history's.
        os.remove(self.path(harness.simolt.history_file_name(address)))
        run = self.run_sensor(*self.capture_args(address, "onlineslot", 1))
        self.assert_printed(run, self.slot_doc(self.SECOND, address, 1))
        self.assert_reports(harness.simolt.expected_reports(self.SECOND, address),
                            also=[harness.simolt.lock_file_name(address)])
        self.assert_lock_stamped(address, run)

    def test_lock_file_more_than_a_minute_ahead_causes_a_capture(self):
        # The clock was set back since the stamp: waiting for the stamp's
        # date would serve old reports as current until then.
        address = harness.olt_address(22)
        olt = self.start_olt(self.FIRST, address)
        self.assert_printed(self.run_sensor(*self.capture_args(address)),
                            self.olt_doc(self.FIRST, address))
        for age in (-600, -10 * 365 * 86400):
            with self.subTest(age=age):
                olt.serve(self.SECOND if age == -600 else self.FIRST)
                self.set_age(harness.simolt.lock_file_name(address), age)
                desc = self.SECOND if age == -600 else self.FIRST
                run = self.run_sensor(*self.capture_args(address))
                self.assert_printed(run, self.olt_doc(desc, address))
                self.assert_lock_stamped(address, run)


class LockStamp(EndToEnd):
    """The lock file holds the local time at which the capture began, as
    "Tue Jun 9 08:03:07 +0000 UTC 2020", in the zone of the process."""

    def test_stamp_in_several_zones(self):
        for n, tz in enumerate(["UTC", "America/Sao_Paulo", "Asia/Kolkata", "Pacific/Chatham"]):
            with self.subTest(tz=tz):
                self.setUp()
                address = harness.olt_address(23 + n)
                self.start_olt({"onus": [{"slot": 1, "pon": 1, "onu": 1}]}, address)
                run = self.run_sensor(*self.capture_args(address), tz=tz)
                self.assertEqual(run.status, 0, run)
                self.assert_log_lines(run, [])
                self.assert_lock_stamped(address, run)
                stamp = self.read_file(harness.simolt.lock_file_name(address)).decode()
                zone_part = {"UTC": " +0000 UTC ", "America/Sao_Paulo": " -0300 -03 ",
                             "Asia/Kolkata": " +0530 IST "}
                if tz in zone_part:
                    self.assertIn(zone_part[tz], stamp)


if __name__ == "__main__":
    harness.main()
