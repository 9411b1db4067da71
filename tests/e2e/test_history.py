"""The ONU history across captures of a simulated OLT whose ONU states change
between them: the state documents' "Recent fiber cut" and "Dropped"
channels, their <text>, and the history file. Time between captures is made
by dating the history file back (os.utime), as a restored file would be."""
import os
import re
import time

import harness
from harness import EndToEnd

ADDRESS = "127.0.10.90"
ONLINE, CUT, POWER = 1, 0, 2
# Slot 1: PON 1 with 4 ONUs, PON 3 with 6; slot 2: PON 1 with 2.
ONUS = [(1, 1, n) for n in range(1, 5)] + [(1, 3, n) for n in range(1, 7)] + \
       [(2, 1, n) for n in range(1, 3)]
STARTS = "O histórico de ONUs começa com esta captura"
PON3_MACS = "Pon 03 Mac: " + ", ".join("00:0a:01:03:00:%02x" % n for n in range(1, 7))


def states(**changes):
    """Every ONU ONLINE but those named "s<slot>p<pon>o<onu>" (code) or
    "s<slot>p<pon>" (code for the whole PON)."""
    codes = {}
    for slot, pon, onu in ONUS:
        codes[(slot, pon, onu)] = changes.get("s%dp%do%d" % (slot, pon, onu),
                                              changes.get("s%dp%d" % (slot, pon), ONLINE))
    return codes


FEEDER_CUT = states(s1p3=CUT)


def value(document, channel):
    found = re.search(r"<channel>%s</channel><value>(\d+)</value>" % re.escape(channel), document)
    return int(found.group(1)) if found else None


def text(document):
    found = re.search(r"<text>(.*)</text>", document)
    return found.group(1) if found else ""


class History(EndToEnd):
    def setUp(self):
        super().setUp()
        self.olt = None
        self.served = None
        self.previous = None  # the history's time before the last capture

    def capture(self, codes, minutes_later=5):
        """Serves `codes`, lets `minutes_later` pass since the last capture,
        captures, and returns the run."""
        desc = {"onus": [{"slot": s, "pon": p, "onu": o, "status": codes[(s, p, o)]}
                         for s, p, o in ONUS]}
        if self.olt is None:
            self.olt = self.start_olt(desc, ADDRESS)
        elif codes != self.served:
            self.olt.serve(desc)
        self.served = codes
        history = self.path(harness.simolt.history_file_name(ADDRESS))
        if os.path.exists(history):
            back = os.stat(history).st_mtime - minutes_later * 60
            os.utime(history, (back, back))
            self.previous = back
        lock = self.path(harness.simolt.lock_file_name(ADDRESS))
        if os.path.exists(lock):
            os.remove(lock)
        run = self.run_sensor(*self.capture_args(ADDRESS, "statusolt"), tz="UTC")
        self.assertEqual(run.status, 0, run)
        return run

    def since(self):
        return time.strftime("%H:%M", time.gmtime(self.previous))

    def check(self, name, recent, dropped, slot1_text, olt_text, codes):
        """Both channels and the <text> of slot 1's and the OLT's state
        documents; the history file holds every ONU as `codes` had it."""
        slot1 = self.read_file("olt_%s_status_slot_1.xml" % ADDRESS).decode("utf-8")
        olt = self.read_file("olt_%s_status.xml" % ADDRESS).decode("utf-8")
        self.assertEqual((value(slot1, "Recent fiber cut"), value(slot1, "Dropped")),
                         (recent, dropped), name)
        self.assertEqual((value(olt, "Recent fiber cut"), value(olt, "Dropped")),
                         (recent, dropped), name)
        self.assertEqual(text(slot1), slot1_text, name)
        self.assertEqual(text(olt), olt_text, name)
        lines = self.read_file(harness.simolt.history_file_name(ADDRESS)).decode("ascii")
        lines = lines.split("\n")
        self.assertEqual(lines[0], "oltsensor ONU history 1", name)
        self.assertEqual(lines[-2:], ["end %d" % len(ONUS), ""], name)
        online = {int(line.split()[0]): line.split()[2] == "1" for line in lines[1:-2]}
        self.assertEqual(online, {harness.simolt.position_index(*onu): code == ONLINE
                                  for onu, code in codes.items()}, name)
        for line in lines[1:-2]:
            if line.endswith(" 1"):
                self.assertEqual(line.split()[1], "0", name)

    def test_sequences(self):
        # Each sequence: (states, minutes since the last capture, Recent fiber
        # cut, Dropped, slot 1's text, the OLT's text), from a fresh directory.
        # A text "~" stands for "dropped since <the previous capture's time>".
        all_online = states()
        sequences = {
            "a PON's feeder cut": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (FEEDER_CUT, 5, 6, 6, "Cortes de fibra recentes: Pon 03 6; caíram desde ~: Pon 03 6; "
                 + PON3_MACS, "Cortes de fibra recentes: Slot 01 6; caíram desde ~: Slot 01 6"),
                (FEEDER_CUT, 5, 6, 0, "Cortes de fibra recentes: Pon 03 6; " + PON3_MACS,
                 "Cortes de fibra recentes: Slot 01 6"),
            ],
            "ONUs dead before history began": [
                (states(s1p1o1=CUT, s1p1o2=CUT), 0, 0, 0, STARTS, STARTS),
                (states(s1p1o1=CUT, s1p1o2=CUT), 5, 0, 0, "", ""),
            ],
            "a night of single ONUs powering off": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (states(s1p1o1=POWER), 5, 0, 1, "Caíram desde ~: Pon 01 1",
                 "Caíram desde ~: Slot 01 1"),
                (states(s1p1o1=POWER, s1p3o2=POWER), 5, 0, 1, "Caíram desde ~: Pon 03 1",
                 "Caíram desde ~: Slot 01 1"),
                (states(s1p1o1=POWER, s1p3o2=POWER), 5, 0, 0, "", ""),
            ],
            "ONUs coming back": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (FEEDER_CUT, 5, 6, 6, "Cortes de fibra recentes: Pon 03 6; caíram desde ~: Pon 03 6; "
                 + PON3_MACS, "Cortes de fibra recentes: Slot 01 6; caíram desde ~: Slot 01 6"),
                (all_online, 5, 0, 0, "", ""),
            ],
            "a capture missed for 20 minutes": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (FEEDER_CUT, 20, 6, 0, "Cortes de fibra recentes: Pon 03 6; " + PON3_MACS,
                 "Cortes de fibra recentes: Slot 01 6"),
            ],
            "a day without captures": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (FEEDER_CUT, 24 * 60 + 1, 0, 0, "", ""),
            ],
        }
        for name, steps in sequences.items():
            with self.subTest(name):
                for f in self.files():
                    os.remove(self.path(f))
                self.previous = None
                for n, (codes, minutes, recent, dropped, slot1, olt) in enumerate(steps):
                    run = self.capture(codes, minutes)
                    self.assert_log_lines(run, [])
                    self.check("%s, capture %d" % (name, n + 1), recent, dropped,
                               slot1.replace("~", self.since()), olt.replace("~", self.since()),
                               codes)

    def test_a_torn_history_is_rebuilt_with_one_log_line(self):
        self.capture(states())
        history = harness.simolt.history_file_name(ADDRESS)
        whole = self.read_file(history)
        for name, data in [("torn", whole[:len(whole) // 2]),
                           ("foreign", b"<?xml version=\"1.0\"?><prtg></prtg>\n")]:
            with self.subTest(name):
                self.write_file(history, data)
                run = self.capture(FEEDER_CUT)
                why = ("incompleto: sem linha final" if name == "torn" else
                       "alheio: a primeira linha não é \"oltsensor ONU history 1\"")
                self.assert_log_lines(run, ["Histórico de ONUs %s ignorado (%s): recomeça com esta "
                                            "captura" % (history, why)])
                self.check(name, 0, 0, STARTS, STARTS, FEEDER_CUT)
        # The rebuilt history is read by the next capture.
        run = self.capture(states())
        self.assert_log_lines(run, [])
        self.check("after the rebuild", 0, 0, "", "", states())

    def test_a_history_that_cannot_be_written_is_logged_after_the_reports(self):
        # A directory where the history belongs: it is ignored when read,
        # the reports are written all the same, and its write fails last.
        history = harness.simolt.history_file_name(ADDRESS)
        os.mkdir(self.path(history))
        run = self.capture(FEEDER_CUT)
        self.assert_log_lines(run, [
            "Histórico de ONUs %s ignorado (alheio: não é um arquivo regular legível): recomeça "
            "com esta captura" % history,
            "Erro gerando arquivo %s: rename %s: Is a directory" % (history, history)])
        slot1 = self.read_file("olt_%s_status_slot_1.xml" % ADDRESS).decode("utf-8")
        self.assertEqual(text(slot1), STARTS)
        self.assertTrue(os.path.isdir(self.path(history)))


if __name__ == "__main__":
    harness.main()
