"""The ONUs that the alarm texts name, against simulated OLTs: after a cut or a
drop the state documents list every ONU by its place and its whole MAC column
(a GPON serial as text, a binary MAC in hex), worst PON first and then by ONU
number, with its state when it is not FIBER-CUT; a list too long for PRTG's
2,000 characters ends in the exact number left out. The signal documents list
the readings below -27 dBm, weakest first. Time between captures is made by
dating the history file back, as test_history does."""
import os
import re

import harness
from harness import EndToEnd

# One OLT per test, each on an address of its own.
FEEDER = "127.0.10.240"
LONG = "127.0.10.241"
POWER = "127.0.10.242"
SIGNAL = "127.0.10.243"

ONLINE, CUT, POWER_CUT, OFFLINE, UNKNOWN = 1, 0, 2, 3, 4
ROOM = 2000


def serial_hex(text):
    return text.encode("ascii").hex()


def text_of(document):
    found = re.search(r"<text>(.*)</text>", document)
    return found.group(1) if found else ""


class Alarms(EndToEnd):
    def setUp(self):
        super().setUp()
        self.olt = None

    def capture(self, address, desc, minutes_later=5):
        """Serves `desc`, dates the history `minutes_later` back, captures
        (statusolt) and returns the texts of every state document written:
        {slot or "olt": text}."""
        if self.olt is None:
            self.olt = self.start_olt(desc, address)
        else:
            self.olt.serve(desc)
        history = self.path(harness.simolt.history_file_name(address))
        if os.path.exists(history):
            back = os.stat(history).st_mtime - minutes_later * 60
            os.utime(history, (back, back))
        lock = self.path(harness.simolt.lock_file_name(address))
        if os.path.exists(lock):
            os.remove(lock)
        run = self.run_sensor(*self.capture_args(address, "statusolt"), tz="UTC")
        self.assertEqual(run.status, 0, run)
        self.assert_log_lines(run, [])
        texts = {"olt": text_of(self.read_file(
            harness.simolt.status_olt_file_name(address)).decode("utf-8"))}
        for name in self.files():
            found = re.match(r"^olt_%s_status_slot_(\d+)\.xml$" % re.escape(address), name)
            if found:
                texts[int(found.group(1))] = text_of(self.read_file(name).decode("utf-8"))
        return texts

    def assert_fitted(self, text, before, head, entries, after=""):
        """`text` is `before`, `head` and the first entries joined by ", ",
        " e mais N" for the N left out, then `after`; within 2,000
        characters, and one entry more would not have fit. Returns the number
        listed."""
        self.assertLessEqual(len(text.encode("utf-8")), ROOM, text)

        def listing(listed):
            out = before + head + ", ".join(entries[:listed])
            if listed < len(entries):
                out += (" " if listed else "") + "e mais %d" % (len(entries) - listed)
            return out + after

        for listed in range(len(entries) + 1):
            if listing(listed) == text:
                for more in range(listed + 1, len(entries) + 1):
                    self.assertGreater(len(listing(more).encode("utf-8")), ROOM,
                                       "%d listed where %d fit" % (listed, more))
                return listed
        self.fail("no prefix of the expected ONUs gives\n%s" % text)

    def test_a_feeder_cut_lists_its_onus_worst_pon_first(self):
        # PON 1/3: 20 GPON ONUs whose MAC column holds their serials, filed
        # in the authorisation table from ONU 20 down to 1; PON 1/5: three
        # with binary MACs; PON 2/1: four.
        def olt(cut_13=ONLINE, cut_21=ONLINE, power_15=ONLINE):
            onus = [{"slot": 1, "pon": 3, "onu": n, "status": cut_13,
                     "mac": serial_hex("FHTT0103%04d" % n)} for n in range(20, 0, -1)]
            onus += [{"slot": 1, "pon": 5, "onu": n, "status": power_15 if n == 2 else ONLINE}
                     for n in range(1, 4)]
            onus += [{"slot": 2, "pon": 1, "onu": n, "status": cut_21 if n in (2, 4) else ONLINE}
                     for n in range(1, 5)]
            return {"onus": onus}

        self.capture(FEEDER, olt())
        texts = self.capture(FEEDER, olt(cut_13=CUT, cut_21=CUT, power_15=POWER_CUT))
        pon13 = ", ".join("1/3:%d FHTT0103%04d" % (n, n) for n in range(1, 21))
        pon21 = "2/1:2 00:0a:02:01:00:02, 2/1:4 00:0a:02:01:00:04"
        power15 = "1/5:2 00:0a:01:05:00:02 (sem energia)"
        self.assertEqual(texts[1], "Cortes de fibra recentes: Pon 03 20; fora do ar na última hora: Pon 03 20, "
                         "Pon 05 1; ONUs afetadas: %s, %s" % (pon13, power15))
        self.assertEqual(texts[2], "Cortes de fibra recentes: Pon 01 2; fora do ar na última hora: Pon 01 2; "
                         "ONUs afetadas: %s" % pon21)
        self.assertEqual(texts["olt"], "Cortes de fibra recentes: 1/3 20, 2/1 2; fora do ar na última hora: "
                         "1/3 20, 2/1 2, 1/5 1; ONUs afetadas: %s, %s, %s"
                         % (pon13, pon21, power15))

    def test_a_cut_of_80_onus_with_long_serials_stays_within_prtg_text(self):
        # 32-octet serials, every other one with an "&" that the document
        # escapes; the last three hold 40 octets, shown as their first 32.
        def serial(n):
            text = ("FHTT&%027d" if n % 2 else "FHTT-%027d") % n
            return text + ("EXTRA-40" if n > 77 else "")

        def olt(status):
            return {"onus": [{"slot": 1, "pon": 7, "onu": n, "status": status,
                              "mac": serial_hex(serial(n))} for n in range(1, 81)]}

        self.capture(LONG, olt(ONLINE))
        texts = self.capture(LONG, olt(CUT))
        entries = ["1/7:%d %s%s" % (n, serial(n)[:32].replace("&", "&amp;"),
                                    "..." if n > 77 else "") for n in range(1, 81)]
        listed = self.assert_fitted(
            texts[1], "Cortes de fibra recentes: Pon 07 80; fora do ar na última hora: Pon 07 80; ",
            "ONUs afetadas: ", entries)
        self.assertLess(listed, 80)
        self.assertTrue(texts[1].endswith(" e mais %d" % (80 - listed)), texts[1])
        self.assert_fitted(texts["olt"],
                           "Cortes de fibra recentes: 1/7 80; fora do ar na última hora: 1/7 80; ",
                           "ONUs afetadas: ", entries)

    def test_a_power_cut_is_listed_with_each_state(self):
        # PON 1/1: five ONUs drop, in every state but FIBER-CUT (one with no
        # MAC at all, shown by its place alone); PON 1/2 stays ONLINE.
        states = {1: POWER_CUT, 2: POWER_CUT, 3: OFFLINE, 4: UNKNOWN, 5: POWER_CUT}

        def olt(down):
            onus = []
            for n in range(1, 6):
                onu = {"slot": 1, "pon": 1, "onu": n, "status": states[n] if down else ONLINE,
                       "mac": serial_hex("ALCL%08X" % (0xB0000000 + n))}
                if n == 5:
                    onu["mac"] = ""
                onus.append(onu)
            onus += [{"slot": 1, "pon": 2, "onu": n} for n in range(1, 4)]
            return {"onus": onus}

        self.capture(POWER, olt(False))
        texts = self.capture(POWER, olt(True))
        listing = ("ONUs afetadas: 1/1:1 ALCLB0000001 (sem energia), 1/1:2 ALCLB0000002 "
                   "(sem energia), 1/1:3 ALCLB0000003 (offline), 1/1:4 ALCLB0000004 "
                   "(estado desconhecido), 1/1:5 (sem energia)")
        self.assertEqual(texts[1], "Fora do ar na última hora: Pon 01 5; %s" % listing)
        self.assertEqual(texts["olt"], "Fora do ar na última hora: 1/1 5; %s" % listing)

    def test_weak_receive_powers_are_named_weakest_first(self):
        # Slot 1: readings above, at and below -27 dBm, two equal ones;
        # slot 2: 150 weak readings, more than fit in the text; an ONU not
        # ONLINE with a low reading is not read.
        onus = [
            {"slot": 1, "pon": 1, "onu": 1, "rx_power": -1925},
            {"slot": 1, "pon": 1, "onu": 2, "rx_power": -3050},
            {"slot": 1, "pon": 1, "onu": 3, "rx_power": -2700},
            {"slot": 1, "pon": 2, "onu": 1, "rx_power": -2701},
            {"slot": 1, "pon": 2, "onu": 4, "rx_power": -3050},
            {"slot": 1, "pon": 2, "onu": 5, "status": POWER_CUT, "rx_power": -4000},
        ]
        onus += [{"slot": 2, "pon": 1 + n % 4, "onu": n, "rx_power": -2750 - n}
                 for n in range(1, 151)]
        self.start_olt({"onus": onus}, SIGNAL)
        documents = {}
        for slot in (1, 2, None):
            run = self.run_sensor(*self.capture_args(
                SIGNAL, "signalslot" if slot else "signalolt", slot))
            self.assertEqual(run.status, 0, run)
            documents[slot] = text_of(run.out.decode("utf-8"))
        self.assertEqual(documents[1], "Abaixo de -27 dBm: 1/1:2 -30.50 dBm, "
                         "1/2:4 -30.50 dBm, 1/2:1 -27.01 dBm")
        slot2 = ["2/%d:%d %s dBm" % (1 + n % 4, n, harness.simolt.dbm(-2750 - n))
                 for n in range(150, 0, -1)]
        listed = self.assert_fitted(documents[2], "", "Abaixo de -27 dBm: ", slot2)
        self.assertLess(listed, 150)
        # The OLT's: the two of slot 1 at -30.50 dBm first, then slot 2's,
        # -27.01 dBm last.
        every = ["1/1:2 -30.50 dBm", "1/2:4 -30.50 dBm"] + slot2 + ["1/2:1 -27.01 dBm"]
        self.assert_fitted(documents[None], "", "Abaixo de -27 dBm: ", every)


if __name__ == "__main__":
    harness.main()
