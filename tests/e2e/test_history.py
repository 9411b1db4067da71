"""The ONU history across captures of a simulated OLT whose ONU states change
between them: the state documents' "Recent fiber cut" and "Dropped"
channels, their <text>, and the history file. Time between captures is made
by dating the history file back (os.utime), as a restored file would be."""
import os
import re

import harness
from harness import EndToEnd

ADDRESS = harness.olt_address(90)
ONLINE, CUT, POWER = 1, 0, 2
# Slot 1: PON 1 with 4 ONUs, PON 3 with 6; slot 2: PON 1 with 2.
ONUS = [(1, 1, n) for n in range(1, 5)] + [(1, 3, n) for n in range(1, 7)] + \
       [(2, 1, n) for n in range(1, 3)]
STARTS = "O histórico de ONUs começa com esta captura"
# The head of the list of ONUs down now that were ONLINE within the hour.
DROPPED = "Fora do ar na última hora: "
DROPPED_LOWER = "fora do ar na última hora: "
STATE_NOTES = {POWER: " (sem energia)", 3: " (offline)"}


def affected(*onus):
    """The list of affected ONUs that the state documents end with: each
    (slot, pon, onu, code) by place and MAC, with its state unless FIBER-CUT."""
    return "ONUs afetadas: " + ", ".join(
        "%d/%d:%d 00:0a:%02x:%02x:00:%02x%s" % (s, p, o, s, p, o, STATE_NOTES.get(code, ""))
        for s, p, o, code in onus)


# The ONUs of PON 1/3, all in one state.
def pon3(code):
    return affected(*[(1, 3, n, code) for n in range(1, 7)])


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
        lock = self.path(harness.simolt.lock_file_name(ADDRESS))
        if os.path.exists(lock):
            os.remove(lock)
        run = self.run_sensor(*self.capture_args(ADDRESS, "statusolt"), tz="UTC")
        self.assertEqual(run.status, 0, run)
        return run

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
        all_online = states()
        power_cut = states(s1p3=POWER)
        cut_text = "Cortes de fibra recentes: Pon 03 6; " + DROPPED_LOWER + "Pon 03 6; " + pon3(CUT)
        cut_olt = "Cortes de fibra recentes: 1/3 6; " + DROPPED_LOWER + "1/3 6; " + pon3(CUT)
        power_text = DROPPED + "Pon 03 6; " + pon3(POWER)
        power_olt = DROPPED + "1/3 6; " + pon3(POWER)
        one = affected((1, 1, 1, POWER))
        two = affected((1, 1, 1, POWER), (1, 3, 2, POWER))
        offline = affected((1, 1, 1, 3), (1, 3, 2, POWER))
        sequences = {
            "a PON's feeder cut": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (FEEDER_CUT, 5, 6, 6, cut_text, cut_olt),
                (FEEDER_CUT, 5, 6, 6, cut_text, cut_olt),
            ],
            "ONUs dead before history began": [
                (states(s1p1o1=CUT, s1p1o2=CUT), 0, 0, 0, STARTS, STARTS),
                (states(s1p1o1=CUT, s1p1o2=CUT), 5, 0, 0, "", ""),
            ],
            "a night of single ONUs powering off": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (states(s1p1o1=POWER), 5, 0, 1, DROPPED + "Pon 01 1; " + one,
                 DROPPED + "1/1 1; " + one),
                (states(s1p1o1=POWER, s1p3o2=POWER), 5, 0, 2,
                 DROPPED + "Pon 01 1, Pon 03 1; " + two, DROPPED + "1/1 1, 1/3 1; " + two),
                # A power cut that becomes OFFLINE is down all the same.
                (states(s1p1o1=3, s1p3o2=POWER), 5, 0, 2,
                 DROPPED + "Pon 01 1, Pon 03 1; " + offline,
                 DROPPED + "1/1 1, 1/3 1; " + offline),
            ],
            "ONUs coming back": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (FEEDER_CUT, 5, 6, 6, cut_text, cut_olt),
                (all_online, 5, 0, 0, "", ""),
            ],
            # No capture needs to have run just before: the ONUs were ONLINE
            # within the hour.
            "a capture missed for 20 minutes": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (FEEDER_CUT, 20, 6, 6, cut_text, cut_olt),
            ],
            "a capture missed for 70 minutes": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (FEEDER_CUT, 70, 6, 0, "Cortes de fibra recentes: Pon 03 6; " + pon3(CUT),
                 "Cortes de fibra recentes: 1/3 6; " + pon3(CUT)),
            ],
            "a day without captures": [
                (all_online, 0, 0, 0, STARTS, STARTS),
                (FEEDER_CUT, 24 * 60 + 1, 0, 0, "", ""),
            ],
            # Dropped holds for as long as the outage does, captured every
            # five minutes, and clears when the ONUs are back.
            "an outage of 20 minutes": [(all_online, 0, 0, 0, STARTS, STARTS)]
                + [(power_cut, 5, 0, 6, power_text, power_olt)] * 4
                + [(all_online, 5, 0, 0, "", "")],
            # Up to an hour after the last capture that saw the ONUs ONLINE
            # (down 10 to 50 minutes, then 65 and 70): an outage longer than
            # that no longer counts as a drop.
            "an outage of 70 minutes": [(all_online, 0, 0, 0, STARTS, STARTS)]
                + [(power_cut, 10, 0, 6, power_text, power_olt)] * 5
                + [(power_cut, 15, 0, 0, "", ""), (power_cut, 5, 0, 0, "", "")]
                + [(all_online, 5, 0, 0, "", "")],
        }
        for name, steps in sequences.items():
            with self.subTest(name):
                for f in self.files():
                    os.remove(self.path(f))
                for n, (codes, minutes, recent, dropped, slot1, olt) in enumerate(steps):
                    run = self.capture(codes, minutes)
                    self.assert_log_lines(run, [])
                    self.check("%s, capture %d" % (name, n + 1), recent, dropped, slot1, olt,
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
