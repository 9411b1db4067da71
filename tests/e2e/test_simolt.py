"""The simulated OLT itself, read with net-snmp's tools: the rows the
sensor reads are where and what the description says, and the expected
reports follow the documented example."""
import subprocess

import harness
from harness import EndToEnd

AUTH = "1.3.6.1.4.1.5875.800.3.1.4.1."
STATUS = "1.3.6.1.4.1.5875.800.3.10.1.1.11."


def snmp(tool, address, *oids):
    out = subprocess.run([tool, "-v2c", "-c", harness.COMMUNITY, "-On", "-Oe", "-t", "5",
                          "-r", "0", address, *oids], capture_output=True, text=True,
                         check=True, timeout=60).stdout
    return [line.split(" = ", 1) for line in out.splitlines()]


class Generator(EndToEnd):
    def test_documented_example(self):
        desc = {"onus": [{"slot": 1, "pon": 1, "onu": 1}, {"slot": 1, "pon": 1, "onu": 2},
                         {"slot": 1, "pon": 1, "onu": 3, "status": 3},
                         {"slot": 1, "pon": 12, "onu": 1}]}
        files = harness.simolt.expected_online_reports(desc, "10.0.0.1")
        self.assertEqual(files, {
            "olt_10.0.0.1_slot_1.xml":
                '<?xml version="1.0"?><prtg><result><channel>Total</channel><value>3</value>'
                '<unit>Custom</unit><customUnit>ONUs</customUnit></result><result><channel>Pon 01'
                '</channel><value>2</value><unit>Custom</unit><customUnit>ONUs</customUnit>'
                '</result><result><channel>Pon 12</channel><value>1</value><unit>Custom</unit>'
                '<customUnit>ONUs</customUnit></result></prtg>',
            "olt_10.0.0.1_online.xml":
                '<?xml version="1.0"?><prtg><result><channel>Total</channel><value>3</value>'
                '<unit>Custom</unit><customUnit>ONUs</customUnit></result><result><channel>Slot 01'
                '</channel><value>3</value><unit>Custom</unit><customUnit>ONUs</customUnit>'
                '</result></prtg>',
        })
        self.assertEqual([len(files["olt_10.0.0.1_slot_1.xml"]),
                          len(files["olt_10.0.0.1_online.xml"])], [351, 246])

    def test_state_example(self):
        # Slot 2: PON 1 with codes 1, 0, 0, 2, PON 5 with 3, 4, 9 and a status
        # row that is missing; slot 4: PON 1 with code 1.
        desc = {"onus": [{"slot": 2, "pon": 5, "onu": 1, "status": 3},
                         {"slot": 2, "pon": 1, "onu": 1, "status": 1},
                         {"slot": 2, "pon": 1, "onu": 2, "status": 0},
                         {"slot": 2, "pon": 1, "onu": 3, "status": 0},
                         {"slot": 2, "pon": 1, "onu": 4, "status": 2},
                         {"slot": 2, "pon": 5, "onu": 2, "status": 4},
                         {"slot": 2, "pon": 5, "onu": 3, "status": 9},
                         {"slot": 2, "pon": 5, "onu": 4, "status": None},
                         {"slot": 4, "pon": 1, "onu": 1, "status": 1}]}
        files = harness.simolt.expected_state_reports(desc, "10.0.0.1")
        unit = "</value><unit>Custom</unit><customUnit>ONUs</customUnit>"
        limits = {"Recent fiber cut": ("<LimitMode>1</LimitMode><LimitMaxWarning>3"
                                       "</LimitMaxWarning><LimitMaxError>15</LimitMaxError>"),
                  "Dropped": ("<LimitMode>1</LimitMode><LimitMaxWarning>7</LimitMaxWarning>"
                              "<LimitMaxError>15</LimitMaxError>")}

        def doc(*channels):
            # Only the history's two channels carry limits.
            return ('<?xml version="1.0"?><prtg>'
                    + "".join("<result><channel>%s</channel><value>%d" % c + unit
                              + limits.get(c[0], "") + "</result>"
                              for c in channels) + "</prtg>")

        self.assertEqual(files, {
            "olt_10.0.0.1_status_slot_2.xml": doc(
                ("Total", 8), ("Online", 1), ("Fiber cut", 2), ("Power cut", 1), ("Offline", 1),
                ("Unknown", 3), ("Recent fiber cut", 0), ("Dropped", 0), ("Pon 01 down", 3),
                ("Pon 01 fiber cut", 2), ("Pon 05 down", 4), ("Pon 05 fiber cut", 0)),
            "olt_10.0.0.1_status_slot_4.xml": doc(
                ("Total", 1), ("Online", 1), ("Fiber cut", 0), ("Power cut", 0), ("Offline", 0),
                ("Unknown", 0), ("Recent fiber cut", 0), ("Dropped", 0), ("Pon 01 down", 0),
                ("Pon 01 fiber cut", 0)),
            "olt_10.0.0.1_status.xml": doc(
                ("Total", 9), ("Online", 2), ("Fiber cut", 2), ("Power cut", 1), ("Offline", 1),
                ("Unknown", 3), ("Recent fiber cut", 0), ("Dropped", 0), ("Slot 02 down", 7),
                ("Slot 02 fiber cut", 2), ("Slot 04 down", 0), ("Slot 04 fiber cut", 0)),
        })
        self.assertEqual(set(harness.simolt.expected_reports(desc, "10.0.0.1")),
                         set(files) | set(harness.simolt.expected_online_reports(desc, "10.0.0.1")))

    def test_state_documents_list_at_most_21_pons_or_slots(self):
        many = {"grid": {"slots": list(range(1, 24)), "pons": 1, "onus_per_pon": 1}}
        many["onus"] = [{"slot": 1, "pon": pon, "onu": 9} for pon in range(2, 25)]
        files = harness.simolt.expected_state_reports(many, "a")
        slot1, olt = files["olt_a_status_slot_1.xml"], files["olt_a_status.xml"]
        self.assertTrue(slot1.endswith("<channel>Pon 21 fiber cut</channel><value>0</value>"
                                       "<unit>Custom</unit><customUnit>ONUs</customUnit>"
                                       "</result><text>Só os primeiros 21 de 24 PONs estão listados</text>"
                                       "</prtg>"), slot1)
        self.assertEqual(slot1.count("<result>"), 8 + 2 * 21)
        self.assertTrue(olt.endswith("<channel>Slot 21 fiber cut</channel><value>0</value>"
                                     "<unit>Custom</unit><customUnit>ONUs</customUnit>"
                                     "</result><text>Só os primeiros 21 de 23 slots estão listados</text>"
                                     "</prtg>"), olt)
        self.assertIn("<channel>Total</channel><value>46</value>", olt)
        self.assertNotIn("<text>", files["olt_a_status_slot_2.xml"])

    def test_descriptions_that_cannot_be_served(self):
        bad = [
            {"onus": [{"slot": 1, "pon": 1, "onu": 1, "status": 1},
                      {"slot": 1, "pon": 1, "onu": 1, "status": 3}]},
            {"onus": [{"slot": 1, "pon": 1, "onu": 1, "row": 2}, {"slot": 1, "pon": 1, "onu": 2}]},
            {"onus": [{"slot": 128, "pon": 1, "onu": 1}]},
            {"onus": [{"slot": 1, "pon": 1}]},
            {"onus": [{"slot": 1, "pon": 1, "onu": 1, "mac": "0g"}]},
        ]
        for desc in bad:
            with self.subTest(desc=desc):
                with self.assertRaises(harness.simolt.DescriptionError):
                    harness.simolt.snmprec_lines(desc)

    def test_agent_serves_the_description(self):
        address = harness.olt_address(1)
        desc = {"onus": [
            {"slot": 3, "pon": 1, "onu": 1, "row": 10, "type": 862, "status": 4,
             "mac": "00 00 ff 80 00 00", "password": "00 61 00 62 00"},
            {"slot": 1, "pon": 2, "onu": 3, "row": 4294967295, "status": 1},
            {"slot": 1, "pon": 2, "onu": 3, "row": 9, "status": 1},
            {"slot": 2, "pon": 1, "onu": 1, "row": 2147483648, "status": None},
            {"slot": 2, "pon": 1, "onu": 2, "row": 100, "status_raw": "66|1"},
        ]}
        self.start_olt(desc, address)
        walk = snmp("snmpbulkwalk", address, AUTH + "1")
        self.assertEqual(walk, [
            ["." + AUTH + "1.9", "INTEGER: 9"],
            ["." + AUTH + "1.10", "INTEGER: 10"],
            ["." + AUTH + "1.100", "INTEGER: 100"],
            ["." + AUTH + "1.2147483648", "INTEGER: -2147483648"],
            ["." + AUTH + "1.4294967295", "INTEGER: -1"],
        ])
        row = snmp("snmpget", address, *[AUTH + "%d.10" % c for c in range(2, 8)])
        self.assertEqual([v for _, v in row], [
            "INTEGER: 3", "INTEGER: 1", "INTEGER: 1", "INTEGER: 862",
            'Hex-STRING: 00 00 FF 80 00 00 ', 'Hex-STRING: 00 61 00 62 00 '])
        status = snmp("snmpget", address, STATUS + "34603776", STATUS + "101187840",
                      STATUS + "67633408", STATUS + "67633664")
        self.assertEqual([v for _, v in status], [
            "INTEGER: 1", "INTEGER: 4",
            "No Such Instance currently exists at this OID", "Gauge32: 1"])

    def test_agent_serves_the_health_tables(self):
        # A card down, a PON port down, a cell left out, a missing table and
        # the temperature, where the sensor reads them.
        address = harness.olt_address(2)
        desc = {"health": {"grid": {"slots": [1, 12], "pons": 2, "onus_per_pon": 5},
                           "line_cards": [{"slot": 12, "status": 0, "memory": None}],
                           "pons": [{"slot": 12, "pon": 2, "link": 0}], "temperature": 58,
                           "missing": ["management_cards"]}}
        self.start_olt(desc, address)
        card = "1.3.6.1.4.1.5875.800.3.9.2.1.1."
        pon = "1.3.6.1.4.1.5875.800.3.9.3.4.1."
        self.assertEqual(snmp("snmpbulkwalk", address, card + "5"), [
            ["." + card + "5.1", "INTEGER: 1"], ["." + card + "5.12", "INTEGER: 0"]])
        self.assertEqual(snmp("snmpbulkwalk", address, card + "9"), [
            ["." + card + "9.1", "INTEGER: 3001"]])
        index = 12 * 2**25 + 2 * 2**19
        self.assertEqual([v for _, v in snmp("snmpget", address, *[
            pon + "%d.%d" % (c, index) for c in (3, 4, 5, 12)])],
            ['STRING: "PON 12/2"', "INTEGER: 1", "INTEGER: 0", "INTEGER: 5"])
        temperature, management = snmp("snmpget", address, "1.3.6.1.4.1.5875.800.3.9.4.5.0",
                                       "1.3.6.1.4.1.5875.800.3.9.8.1.1.1.9")
        self.assertEqual(temperature[1], "INTEGER: 58")
        self.assertTrue(management[1].startswith("No Such"), management)
        with self.assertRaises(harness.simolt.DescriptionError):
            harness.simolt.snmprec_lines({"health": {"missing": ["fans"]}})


if __name__ == "__main__":
    harness.main()
