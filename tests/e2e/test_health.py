"""Health captures against simulated OLTs seen through a recording proxy: the
health report byte for byte against the document computed from the OLT's
description (all well, a card down, PON ports down with and without ONUs,
tables the OLT does not offer, a temperature over the limit), the requests on
the wire (column walks and one temperature GET, never an ONU table, at most
30 for a 16-slot OLT), and the five-minute stamp that holds off the next
health capture without holding off the ONU capture."""
import os
import re

import harness
from harness import EndToEnd
from test_signal import RecordedOlt

HEALTH_PREFIXES = ("1.3.6.1.4.1.5875.800.3.9.2.1.1.", "1.3.6.1.4.1.5875.800.3.9.8.1.1.",
                   "1.3.6.1.4.1.5875.800.3.9.3.4.1.", "1.3.6.1.4.1.5875.800.3.9.4.5.0")
TEMPERATURE = "1.3.6.1.4.1.5875.800.3.9.4.5.0"

# A full OLT: 16 line cards of 16 PON ports, 256 PON rows, two management
# cards.
FULL = {"health": {"grid": {"slots": 16, "pons": 16, "onus_per_pon": 64,
                            "management_slots": [17, 18]}}}


def changed(**health):
    """FULL with the health keys `health` added."""
    desc = {"health": dict(FULL["health"])}
    desc["health"].update(health)
    return desc


CASES = [
    # name, description, what the text must say
    ("all well", FULL, "18 placas normais, 256 PONs no ar, 41 °C"),
    ("one card down", changed(line_cards=[{"slot": 5, "status": 0}]),
     "Slot 05 GC8B: comunicação interrompida"),
    ("one PON down with ONUs, one down without",
     changed(pons=[{"slot": 11, "pon": 3, "link": 0},
                   {"slot": 11, "pon": 4, "link": 0, "onus": 0}]),
     "PON 11/3 fora do ar, 64 ONUs autorizadas"),
    ("a missing table", changed(missing=["management_cards"]),
     "16 placas normais, 256 PONs no ar, 41 °C; esta OLT não oferece a tabela de placas de gerência"),
    ("temperature over the limit", changed(temperature=61), "Temperatura 61 °C"),
    ("a busy management card and an unnamed card type",
     changed(management_cards=[{"slot": 17, "cpu": 9120}],
             line_cards=[{"slot": 2, "type": 40000, "status": 3}]),
     "Slot 02 40000: estado 3; Slot 17 HSWA: CPU 91.20 %"),
    ("a column missing: no CPU figure on any card",
     changed(line_cards=[{"slot": n, "cpu": None} for n in range(1, 17)],
             missing=["management_cards", "temperature"]),
     "16 placas normais, 256 PONs no ar; coluna CPU das placas de linha sem leitura; esta OLT não "
     "oferece a tabela de placas de gerência; esta OLT não oferece a temperatura"),
    ("a card's status and type left out, a PON down whose enabled cell is left out",
     changed(line_cards=[{"slot": 5, "status": None}, {"slot": 6, "type": None}],
             pons=[{"slot": 11, "pon": 3, "link": 0, "enabled": None}]),
     "Slot 05 GC8B: estado ausente; PON 11/3 fora do ar, 64 ONUs autorizadas; Slot 06: tipo ausente; "
     "PON 11/3: habilitação ausente"),
    ("the status and link columns left out",
     changed(line_cards=[{"slot": n, "status": None} for n in range(1, 17)],
             pons=[{"slot": s, "pon": p, "link": None} for s in range(1, 17)
                   for p in range(1, 17)]),
     "41 °C; coluna estado das placas de linha sem leitura; coluna "
     "enlace das PONs sem leitura"),
    ("no table at all", {"health": {"missing": ["temperature"]}},
     "A OLT %s não oferece nenhuma das tabelas de saúde"),
]


class HealthTest(EndToEnd):
    def health_args(self, address):
        return self.capture_args(address, "healtholt")

    def assert_health_files(self, expected, address):
        """Exactly the health report, its stamp and its capture's outcome,
        which says it completed."""
        stamp = harness.simolt.health_stamp_file_name(address)
        outcome = harness.simolt.health_capture_file_name(address)
        self.assertEqual(self.files(), sorted(set(expected) | {stamp, outcome}))
        self.assertRegex(self.read_file(outcome), rb"^completed \d+\n\Z")
        for name, document in expected.items():
            self.assertEqual(self.read_file(name), document.encode(), name)
            self.assertEqual(os.stat(self.path(name)).st_mode & 0o777, 0o644, name)

    def assert_health_requests(self, requests):
        """Walks of the health columns and the temperature GET alone."""
        self.assertTrue(requests)
        for pdu, oids in requests:
            self.assertIn(pdu, ("GetBulkRequest", "GetRequest"))
            self.assertEqual(len(oids), 1, oids)
            self.assertTrue(oids[0].startswith(HEALTH_PREFIXES), oids)
        self.assertEqual(requests[-1], ("GetRequest", [TEMPERATURE]))


class HealthReports(HealthTest):
    def test_reports_and_requests_match_the_olt(self):
        simolt = harness.simolt
        for n, (name, desc, text) in enumerate(CASES):
            with self.subTest(name):
                self.setUp()
                address = harness.olt_address(10 + n)
                olt = RecordedOlt(self, desc, address, harness.olt_address(100 + n))
                expected = simolt.expected_health_report(desc, address)
                run = self.run_sensor(*self.health_args(address))
                document = expected[simolt.health_file_name(address)]
                self.assert_printed(run, document)
                self.assertIn(text.replace("%s", address), document)
                self.assert_health_files(expected, address)
                requests = olt.take()
                self.assert_health_requests(requests)
                if desc is FULL:
                    # Four line-card and three management-card walks of one
                    # page each, three PON columns of six pages, the GET.
                    self.assertEqual(len(requests), 26)
                self.assertLessEqual(len(requests), 30 + 6)  # a missing table: a GET per column

    def test_expected_documents_of_the_scenarios(self):
        # The independent computation itself, on values read by hand.
        doc = harness.simolt.expected_health_report(CASES[2][1], "a")["olt_a_health.xml"]
        values = re.findall(r"<channel>([^<]*)</channel><value>([^<]*)</value>", doc)
        self.assertEqual(values, [("Temperature", "41"), ("Cards not normal", "0"),
                                  ("PONs down", "1"), ("Busiest card CPU", "15.18"),
                                  ("Busiest card memory", "40.00"), ("Cards", "18"),
                                  ("PONs up", "254")])
        self.assertIn("<text>PON 11/3 fora do ar, 64 ONUs autorizadas</text>", doc)


class Cadence(HealthTest):
    FIRST = {"health": {"grid": {"slots": [1, 2], "pons": 2, "onus_per_pon": 8}}}
    SECOND = {"health": {"grid": {"slots": [1, 2], "pons": 2, "onus_per_pon": 8},
                         "line_cards": [{"slot": 2, "status": 0}]}}

    def test_the_stamp_holds_off_a_second_capture(self):
        simolt = harness.simolt
        address = harness.olt_address(60)
        olt = RecordedOlt(self, self.FIRST, address, harness.olt_address(160))
        name = simolt.health_file_name(address)
        first = simolt.expected_health_report(self.FIRST, address)[name]
        self.assert_printed(self.run_sensor(*self.health_args(address)), first)
        self.assert_health_requests(olt.take())

        # Within five minutes: the stored report, no request, no file touched.
        olt.serve(self.SECOND)
        self.set_age(simolt.health_stamp_file_name(address), 4 * 60 + 50)
        before = self.snapshot()
        self.assert_printed(self.run_sensor(*self.health_args(address)), first)
        self.assertEqual(olt.take(), [])
        self.assertEqual(self.snapshot(), before)

        # The ONU capture does not wait for the health stamp, and reads no
        # health table; the health files stay as they were.
        run = self.run_sensor(*self.capture_args(address))
        self.assertEqual(run.status, 0, run)
        for _, oids in olt.take():
            for oid in oids:
                self.assertFalse(oid.startswith(HEALTH_PREFIXES), oid)
        after = self.snapshot()
        for file in before:
            self.assertEqual(after[file], before[file], file)

        # Five minutes after the stamp the OLT is read again.
        self.set_age(simolt.health_stamp_file_name(address), 5 * 60)
        second = simolt.expected_health_report(self.SECOND, address)[name]
        self.assert_printed(self.run_sensor(*self.health_args(address)), second)
        self.assert_health_requests(olt.take())

    def test_a_report_is_current_for_15_minutes(self):
        address = harness.olt_address(61)
        stored = b'<?xml version="1.0"?><prtg><stored health/></prtg>'
        name = harness.simolt.health_file_name(address)
        self.write_file(harness.simolt.health_stamp_file_name(address), b"stamp")
        self.write_file(name, stored)
        self.set_age(name, 14 * 60 + 50)
        self.assert_printed(self.run_sensor(*self.health_args(address)), stored)
        self.set_age(name, 16 * 60 + 10)
        run = self.run_sensor(*self.health_args(address))
        message = "Relatório %s desatualizado há 16 minutos" % name
        self.assert_error_document(run, 1, message)
        self.assert_log_lines(run, [message])


class Encodings(HealthTest):
    """Values a real OLT sends that snmpsim cannot: five-byte INTEGERs above
    2^31 - 1 and Gauge32 numbers, from the scripted pysnmp OLT."""

    ADDRESS = "127.0.11.63"

    def test_five_byte_integers_are_no_reading_and_gauges_are_numbers(self):
        from fault_olt import FaultAgent
        olt = FaultAgent(self.agents_root, self.ADDRESS)
        self.addCleanup(olt.stop)
        line, management, pon = ("1.3.6.1.4.1.5875.800.3.9.2.1.1.%d.%d",
                                 "1.3.6.1.4.1.5875.800.3.9.8.1.1.%d.%d",
                                 "1.3.6.1.4.1.5875.800.3.9.3.4.1.%d.%d")
        pon_1_1, pon_1_2 = (1 << 25) | (1 << 19), (1 << 25) | (2 << 19)
        cells = [
            # Slot 1 normal; slot 2's status 2^32 - 1 in five bytes.
            (line % (2, 1), "int", 527), (line % (5, 1), "int", 1),
            (line % (8, 1), "int", 400), (line % (9, 1), "int", 3000),
            (line % (2, 2), "int", 527), (line % (5, 2), "uint", 2**32 - 1),
            (line % (8, 2), "uint", 2**31), (line % (9, 2), "int", 3100),
            # A management card whose CPU is a Gauge32.
            (management % (1, 9), "int", 355), (management % (5, 9), "gauge", 2500),
            (management % (6, 9), "int", 4000),
            # PON 1/1 up; PON 1/2 fora do ar with its authorised ONUs 2^32 - 1.
            (pon % (4, pon_1_1), "int", 1), (pon % (5, pon_1_1), "int", 1),
            (pon % (12, pon_1_1), "int", 64),
            (pon % (4, pon_1_2), "int", 1), (pon % (5, pon_1_2), "int", 0),
            (pon % (12, pon_1_2), "uint", 2**32 - 1),
        ]
        olt.scenario(harness.COMMUNITY, {
            "walk_table": [list(c) for c in cells],
            "table": {TEMPERATURE: ["gauge", 45]}})
        run = self.run_sensor(*self.health_args(self.ADDRESS))
        busy = "<float>1</float><unit>Percent</unit>" + BUSY
        self.assert_printed(run, (
            '<?xml version="1.0"?><prtg>'
            "<result><channel>Temperature</channel><value>45</value><unit>Temperature</unit>"
            "<LimitMode>1</LimitMode><LimitMaxWarning>55</LimitMaxWarning></result>"
            "<result><channel>Cards not normal</channel><value>1</value>" + COUNT + ERROR +
            "</result><result><channel>PONs down</channel><value>1</value>" + COUNT + ERROR +
            "</result><result><channel>Busiest card CPU</channel><value>25.00</value>" + busy +
            "</result><result><channel>Busiest card memory</channel><value>40.00</value>" + busy +
            "</result><result><channel>Cards</channel><value>3</value>" + COUNT +
            "</result><result><channel>PONs up</channel><value>1</value>" + COUNT +
            "</result><text>Slot 02 GC8B: estado 4294967295 fora da faixa; PON 1/2 fora do ar; "
            "Slot 02 GC8B: CPU 21474836.48 % fora da faixa (0 a 100 %); "
            "PON 1/2: ONUs autorizadas 4294967295 fora da faixa</text></prtg>"
        ).encode())


COUNT = "<unit>Count</unit>"
ERROR = "<LimitMode>1</LimitMode><LimitMaxError>0</LimitMaxError>"
BUSY = "<LimitMode>1</LimitMode><LimitMaxWarning>80</LimitMaxWarning>"


class Failures(HealthTest):
    def test_olt_that_does_not_answer(self):
        # The stamp holds off the next reads; the last report stays, and the
        # calls within the window say that the health capture failed.
        from test_faults import SilentOlt
        address = harness.olt_address(62)
        olt = SilentOlt(address)
        self.addCleanup(olt.close)
        old = b'<?xml version="1.0"?><prtg><old health/></prtg>'
        report = harness.simolt.health_file_name(address)
        self.write_file(report, old)
        run = self.run_sensor(*self.health_args(address), timeout=120)
        message = ("Erro capturando a saúde da OLT %s: walk of "
                   "1.3.6.1.4.1.5875.800.3.9.2.1.1.2: no answer in" % address)
        self.assertEqual(run.status, 1, run)
        lines = run.err.splitlines()
        self.assertEqual(len(lines), 1, run)
        logged = harness.LOG_LINE.match(lines[0]).group(2)
        self.assertTrue(logged.startswith(message), run)
        # The document adds the likely causes of an agent that sent nothing.
        self.assertNotIn(harness.SILENT_AGENT, logged)
        self.assert_error_document(run, 1, message)
        self.assertTrue(run.out.decode().endswith(harness.SILENT_AGENT + "</text></prtg>\n"), run)
        self.assertEqual(olt.datagrams(), 3)  # one walk request, sent three times
        self.assertEqual(self.read_file(report), old)
        self.assertRegex(self.read_file(harness.simolt.health_capture_file_name(address)),
                         rb"^failed \d+\n")
        run = self.run_sensor(*self.health_args(address))
        self.assert_error_document(run, 1, "A captura da saúde da OLT %s falhou em " % address)
        self.assertEqual(olt.datagrams(), 0)


if __name__ == "__main__":
    harness.main()
