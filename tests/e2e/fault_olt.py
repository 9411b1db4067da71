"""The scripted pysnmp fault agent (tests/agents/fault_agent.py) playing an
OLT on port 161 of a loopback address of its own, for the end-to-end cases
that need an OLT to fail on cue. The community of a request names its
scenario (the keys of the reply function "olt" of tests/agents/replies.py),
which a test may change between two calls."""
import json
import os
import subprocess
import tempfile
import time

import harness

INDEX_COLUMN = "1.3.6.1.4.1.5875.800.3.1.4.1.1"
AUTH_COLUMN = "1.3.6.1.4.1.5875.800.3.1.4.1.%d.%d"
STATUS_COLUMN = "1.3.6.1.4.1.5875.800.3.10.1.1.11"


def walk(rows):
    """The scenario bindings of the walk of the authorisation index."""
    return [["%s.%d" % (INDEX_COLUMN, r), "int", r] for r in rows]


def row(r, slot=1, pon=1, onu=1):
    """The six authorisation values of row `r`."""
    return [[AUTH_COLUMN % (2, r), "int", slot], [AUTH_COLUMN % (3, r), "int", pon],
            [AUTH_COLUMN % (4, r), "int", onu], [AUTH_COLUMN % (5, r), "int", 268],
            [AUTH_COLUMN % (6, r), "hex", "000a01010001"], [AUTH_COLUMN % (7, r), "hex", "706f6e"]]


def whole_olt(desc):
    """The scenario of an OLT that answers a whole capture of the ONUs of
    `desc` ({"onus": [{"slot", "pon", "onu", "status"}]}, as simolt takes)."""
    table = {}
    rows = []
    for r, o in enumerate(desc["onus"], start=1):
        rows.append(r)
        for name, kind, value in row(r, o["slot"], o["pon"], o["onu"]):
            table[name] = [kind, value]
        position = (o["slot"] << 25) | (o["pon"] << 19) | (o["onu"] << 8)
        table["%s.%d" % (STATUS_COLUMN, position)] = ["int", o.get("status", 1)]
    return {"walk": walk(rows), "table": table}


class FaultAgent:
    """The scripted OLT on ADDRESS:161, until stop()."""

    def __init__(self, root, address, log=None):
        """`log`: a file the agent writes a line to per request it receives
        (fault_agent.py --log)."""
        self.address = address
        self.scenarios = tempfile.mkdtemp(dir=root)
        ready = os.path.join(self.scenarios, "ready")
        agent = os.path.join(harness.REPO, "tests", "agents", "fault_agent.py")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", agent, "--ready-file", ready, "--address", address,
             "--ports", "161", "--scenarios", self.scenarios, "--parent", str(os.getpid())]
            + (["--log", log] if log else []))
        deadline = time.time() + 30
        while not os.path.exists(ready):
            if self.process.poll() is not None or time.time() > deadline:
                raise RuntimeError("the fault agent did not start on %s:161" % address)
            time.sleep(0.05)

    def scenario(self, community, scenario):
        """Answers `community` with `scenario` from the next request on; None:
        not at all."""
        path = os.path.join(self.scenarios, community + ".json")
        if scenario is None:
            if os.path.exists(path):
                os.unlink(path)
            return
        with open(path + ".tmp", "w") as f:
            json.dump(scenario, f)
        os.rename(path + ".tmp", path)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
