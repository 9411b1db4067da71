"""One capture of a full OLT: 16 slots of 16 PONs of 128 ONUs (32,768 ONUs)
served by snmpsim, with the sensor allowed only 64 open descriptors: a
capture holds a few at a time, however large the OLT. Prints how long the
agent took to start and the capture to run; the documents are checked
against the description."""
import time

import harness
from harness import EndToEnd

FULL_OLT = {"grid": {"slots": 16, "pons": 16, "onus_per_pon": 128,
                     "status_cycle": [1, 0, 1, 2, 1, 3, 1, 4, 9, 1, 3]}}


class FullOlt(EndToEnd):
    def test_capture_of_32768_onus(self):
        address = harness.olt_address(80)
        t0 = time.time()
        rows = harness.simolt.snmprec_lines(FULL_OLT)
        t1 = time.time()
        self.start_olt(FULL_OLT, address)
        t2 = time.time()
        run = self.run_sensor(*self.capture_args(address, "onlineslot", 16), timeout=900,
                              max_files=64)
        t3 = time.time()
        expected = harness.simolt.expected_reports(FULL_OLT, address)
        self.assert_printed(run, expected[harness.simolt.slot_file_name(address, 16)])
        self.assert_reports(expected, also=[harness.simolt.lock_file_name(address)])
        print("\n%d agent rows generated in %.1f s; data file written and snmpsim "
              "answering after %.1f s; capture of 32768 ONUs: %.1f s"
              % (len(rows), t1 - t0, t2 - t1, t3 - t2))


if __name__ == "__main__":
    harness.main()
