"""Every outcome of a call as PRTG sees it: the exit status, the log lines on
standard error, and standard output, which is always exactly one PRTG
document and one line feed (a request for help alone prints nothing). A
failure's document is <prtg><error>1</error><text>why</text></prtg>.

The OLTs that fail are the scripted pysnmp agent (tests/agents/
fault_agent.py) on port 161 of a loopback address of their own, or no agent
at all."""
import os
import time
import xml.etree.ElementTree as ElementTree

import harness
from fault_olt import FaultAgent, row, walk
from harness import EndToEnd

KINDS = ["onlineslot", "onlineolt", "statusslot", "statusolt"]
MAX_TEXT = 2000
MAX_CHANNELS = 50


# Each case: its name; the arguments (the first may be a function of the
# test, which prepares the working directory or an agent and returns them);
# then the exit status, the log messages, and what standard output holds:
# REPORT (a report's channels) or a list of texts the error document's text
# contains, in order.
REPORT = "report"


def stored(name, content=None, age=0):
    """Prepares a fresh lock stamp of 127.0.0.1 and the file `name`."""
    def prepare(t):
        t.write_file("olt_127.0.0.1.xml", b"stamp")
        if content is not None:
            t.write_file(name, content)
            t.set_age(name, age)
    return prepare


REPORT_DOC = (b'<?xml version="1.0"?><prtg><result><channel>Total</channel><value>3</value>'
              b'<unit>Custom</unit><customUnit>ONUs</customUnit></result></prtg>')


EMPTY_OLT_DOC = (b'<?xml version="1.0"?><prtg><result><channel>Total</channel><value>0</value>'
                 b'<unit>Custom</unit><customUnit>ONUs</customUnit></result></prtg>')


def unwritable_lock(t):
    """A directory at the lock stamp's name of 127.0.0.1, old enough that a
    capture is due."""
    os.mkdir(t.path("olt_127.0.0.1.xml"))
    t.set_age("olt_127.0.0.1.xml", 3600)


def stored_as(name, make):
    """A fresh lock stamp of 127.0.0.1, and `make` run on the path of `name`."""
    def prepare(t):
        stored(name)(t)
        make(t.path(name))
    return prepare


class Outcomes(EndToEnd):
    def setUp(self):
        super().setUp()
        self.agent = None

    def fault_agent(self, address, community, scenario):
        if self.agent is None:
            self.agent = FaultAgent(self.agents_root, address)
            self.addCleanup(self.agent.stop)
        if scenario is not None:
            self.agent.scenario(community, scenario)

    def olt(self, community, scenario, address=harness.olt_address(80)):
        """The scripted OLT answers `community` with `scenario` (None: not at all)."""
        def prepare(t):
            t.fault_agent(address, community, scenario)
            return ["-address", address, "-community", community, "-type", "onlineolt"]
        return prepare

    # --- the shape PRTG takes ---------------------------------------------

    def prtg_document(self, out):
        """The root of standard output, checked for the PRTG shape: one
        document, then one line feed and nothing else."""
        self.assertTrue(out.endswith(b"\n"), out)
        self.assertNotIn(b"\n", out[:-1])
        # fromstring refuses anything after the root element, and bytes that
        # are not the declared UTF-8.
        root = ElementTree.fromstring(out[:-1])
        self.assertEqual(root.tag, "prtg")
        return root

    def assert_error_document(self, out, fragments):
        root = self.prtg_document(out)
        self.assertEqual([e.tag for e in root], ["error", "text"], out)
        self.assertEqual(root.find("error").text, "1")
        text = root.find("text").text
        self.assertTrue(text, out)
        self.assertLessEqual(len(text), MAX_TEXT)
        self.assertNotIn("\n", text)
        at = 0
        for fragment in fragments:
            found = text.find(fragment, at)
            self.assertGreaterEqual(found, 0, "%r not in %r after %d" % (fragment, text, at))
            at = found + len(fragment)
        return text

    def assert_report_document(self, out):
        root = self.prtg_document(out)
        results = root.findall("result")
        self.assertEqual(len(results), len(root), "only results: %r" % out)
        names = [r.find("channel").text for r in results]
        self.assertTrue(0 < len(names) <= MAX_CHANNELS, names)
        self.assertEqual(len(set(names)), len(names), names)
        for r in results:
            int(r.find("value").text)

    # --- the table --------------------------------------------------------

    def cases(self):
        return [
            # Fatal conditions: status 1, their log line, an error document.
            ("slot outside 1 to 16", ["-slot", "0"], 1,
             ["-slot value=0 is invalid 127.0.0.1"], ["-slot value=0 is invalid 127.0.0.1"]),
            ("state slot outside", ["-type", "statusslot", "-slot", "17"], 1,
             ["-slot value=17 is invalid 127.0.0.1"], ["-slot value=17", "statusslot aceita um slot de 1 a 16"]),
            ("address of control characters and invalid UTF-8",
             ["-address", b"a\x1b[2J\xff\n<b>&", "-slot", "0"], 1,
             ["-slot value=0 is invalid a\\x1b[2J\\xff\\n<b>&"],
             ["-slot value=0 is invalid a\\x1b[2J\\xff\\n<b>&"]),
            ("refused address", ["-address", "../x", "-type", "onlineolt"], 1,
             ['-address value="../x" é inválido'], ['-address value="../x" é inválido']),
            ("refused address of control characters",
             ["-address", b"a/\n\x1b\xfe", "-slot", "3"], 1,
             ['-address value="a/\\n\\x1b\\xfe" é inválido'],
             ['-address value="a/\\n\\x1b\\xfe" é inválido']),
            ("report older than fifteen minutes",
             [stored("olt_127.0.0.1_slot_4.xml", REPORT_DOC, 16 * 60), "-slot", "4"], 1,
             ["Relatório olt_127.0.0.1_slot_4.xml desatualizado há 16 minutos"],
             ["Relatório olt_127.0.0.1_slot_4.xml desatualizado há 16 minutos"]),
            # An OLT that cannot be read: the log line as always, the cause
            # and the address in the document.
            ("OLT that does not answer", [self.olt("silent", None)], 1,
             ["Erro capturando AuthList"],
             ["Erro capturando AuthList", "no answer in 30 s to 3 sends", harness.olt_address(80),
              harness.SILENT_AGENT]),
            # No agent on the port: the host refuses every copy, and the
            # request ends when its 30 seconds are over.
            ("port refused", ["-address", harness.olt_address(81), "-type", "onlineolt"], 1,
             ["Erro capturando AuthList"],
             ["Erro capturando AuthList", "port refused by the agent", harness.olt_address(81)]),
            ("walk answered tooBig without bindings",
             [self.olt("walk-bare-toobig", {"walk_bare_error": [1, 0]})], 1,
             ["Erro capturando AuthList"],
             ["Erro capturando AuthList", "tooBig (1)", harness.olt_address(80)]),
            ("rows answered with no binding and no error",
             [self.olt("get-bare-empty", {"walk": walk([1, 2]), "get_bare_error": [0, 0]})], 1,
             ["OID Não encontrado"],
             ["OID Não encontrado", "agent answered with no bindings", harness.olt_address(80)]),
            ("lock stamp that cannot be written", [unwritable_lock, "-type", "onlineolt"], 1,
             ["Erro gerando arquivo de lock olt_127.0.0.1.xml: rename olt_127.0.0.1.xml: "
              "Is a directory"],
             ["Erro gerando arquivo de lock olt_127.0.0.1.xml", "Is a directory"]),
            ("report dated ten minutes ahead",
             [stored("olt_127.0.0.1_slot_4.xml", REPORT_DOC, -(10 * 60 + 30)), "-slot", "4"], 1,
             ["Relatório olt_127.0.0.1_slot_4.xml com data no futuro (10 minutos à frente)"],
             ["Relatório olt_127.0.0.1_slot_4.xml com data no futuro (10 minutos à frente)"]),
            ("walk answered with genErr",
             [self.olt("walk-generr", {"walk_error": [5, 1]})], 1,
             ["Erro capturando AuthList"],
             ["Erro capturando AuthList", "genErr (5) at index 1", harness.olt_address(80)]),
            ("rows answered with genErr",
             [self.olt("get-generr", {"walk": walk([1, 2]), "get_error": [5, 3]})], 1,
             ["OID Não encontrado"],
             ["OID Não encontrado", "genErr (5) at index 3", harness.olt_address(80)]),
            ("a short answer",
             [self.olt("short", {"walk": walk([1, 2]), "get": row(1) + row(2)[:5]})], 1,
             ["OID Não encontrado"],
             ["OID Não encontrado", "agent answered 11 bindings for 12 OIDs", harness.olt_address(80)]),
            ("a slot number that is no INTEGER",
             [self.olt("not-integer", {"walk": walk([7]),
                                       "get": [[row(7)[0][0], "hex", "01"]] + row(7)[1:]})], 1,
             ["Valor inesperado em .1.3.6.1.4.1.5875.800.3.1.4.1.2.7: a OLT não enviou um INTEGER"],
             ["Valor inesperado em .1.3.6.1.4.1.5875.800.3.1.4.1.2.7", harness.olt_address(80)]),
            # Command-line errors: status 2, the message and the usage text
            # on standard error as always, the message in the document.
            ("value that does not parse", ["-slot", "abc"], 2, None,
             ['invalid value "abc" for flag -slot: parse error']),
            ("value out of range", ["-slot", "99999999999"], 2, None,
             ['invalid value "99999999999" for flag -slot: value out of range']),
            ("flag without its value", ["-slot"], 2, None, ["flag needs an argument: -slot"]),
            ("flag not defined", ["-x=5"], 2, None, ["flag provided but not defined: -x"]),
            ("bad flag syntax", ["-=3"], 2, None, ["bad flag syntax: -=3"]),
            ("value of control characters", ["-slot=\x01\"<é"], 2, None,
             ['invalid value "\\x01\\"<é" for flag -slot: parse error']),
            # Not a failure of the sensor: status 0 as always, and a document
            # that says what is wrong.
            ("unknown report kind", ["-type", "OnlineOlt"], 0, [],
             ['-type "OnlineOlt" não é um tipo de relatório', *KINDS]),
            ("unknown kind of control characters", ["-type", b"x\x1b\xff"], 0, [],
             ['-type "x\\x1b\\xff" não é um tipo de relatório']),
            ("missing slot report", [stored("olt_127.0.0.1_slot_5.xml"), "-slot", "5"], 0, [],
             ["olt_127.0.0.1_slot_5.xml", "o slot 5 não tinha ONU", "nenhuma captura terminou"]),
            ("missing OLT report", [stored("olt_127.0.0.1_status.xml"), "-type", "statusolt"],
             0, [], ["olt_127.0.0.1_status.xml", "nenhuma captura"]),
            ("report that is a directory",
             [stored_as("olt_127.0.0.1_slot_2.xml", os.mkdir), "-slot", "2"], 0, [], ["olt_127.0.0.1_slot_2.xml", "não é um arquivo regular"]),
            ("report that is a FIFO",
             [stored_as("olt_127.0.0.1_online.xml", os.mkfifo), "-type", "onlineolt"], 0, [], ["olt_127.0.0.1_online.xml", "não é um arquivo regular"]),
            ("report cut short",
             [stored("olt_127.0.0.1_slot_6.xml", REPORT_DOC[:-1]), "-slot", "6"], 0,
             ["Relatório olt_127.0.0.1_slot_6.xml incompleto: não termina em </prtg>"],
             ["Relatório olt_127.0.0.1_slot_6.xml incompleto: não termina em </prtg>"]),
            # noSuchName without bindings ends the walk: an OLT of no ONU.
            ("walk ended by noSuchName without bindings",
             [self.olt("walk-bare-nosuchname", {"walk_bare_error": [2, 0]})], 0, [],
             EMPTY_OLT_DOC),
            ("report over 1 MiB",
             [stored("olt_127.0.0.1_slot_3.xml", b"x" * (1024 * 1024 + 1)), "-slot", "3"], 0,
             ["Relatório olt_127.0.0.1_slot_3.xml maior que 1048576 bytes"],
             ["olt_127.0.0.1_slot_3.xml maior que 1048576 bytes"]),
            # The report itself.
            ("a current report", [stored("olt_127.0.0.1_slot_1.xml", REPORT_DOC), "-slot", "1"],
             0, [], REPORT),
        ]

    def test_every_outcome_is_one_prtg_document(self):
        for name, args, status, logged, out in self.cases():
            with self.subTest(name):
                for f in self.files():
                    path = self.path(f)
                    os.rmdir(path) if os.path.isdir(path) else os.unlink(path)
                if args and callable(args[0]):
                    args = (args[0](self) or []) + args[1:]
                run = self.run_sensor(*args)
                self.assertEqual(run.status, status, run)
                if logged is None:
                    # The message, then the usage text exactly as -h gives it.
                    message = out[0]
                    self.assertEqual(run.err, message + "\n" + self.run_sensor("-h").err)
                    text = self.assert_error_document(run.out, out)
                    self.assertEqual(text, message)
                else:
                    self.assert_log_lines(run, logged)
                    if out == REPORT:
                        self.assert_report_document(run.out)
                        self.assertEqual(run.out, REPORT_DOC + b"\n")
                    elif isinstance(out, bytes):
                        self.assert_report_document(run.out)
                        self.assertEqual(run.out, out + b"\n")
                    else:
                        self.assert_error_document(run.out, out)

    def test_help_prints_nothing_on_standard_output(self):
        for flag in ["-h", "-help", "--help"]:
            with self.subTest(flag):
                run = self.run_sensor(flag)
                self.assertEqual((run.status, run.out), (2, b""))
                self.assertTrue(run.err.startswith("Usage of "), run)

    def test_a_long_reason_is_cut_to_2000_characters(self):
        address = "o" * 3000
        run = self.run_sensor("-address", address, "-slot", "0")
        self.assertEqual(run.status, 1)
        self.assert_log_lines(run, ["-slot value=0 is invalid " + address])
        text = self.assert_error_document(run.out, ["-slot value=0 is invalid ooo"])
        self.assertEqual(len(text), MAX_TEXT)
        self.assertTrue(text.endswith("..."))


if __name__ == "__main__":
    harness.main()
