"""One call of the sensor as the Python suites see it, whatever ran the program
(the built sensor itself, or a Windows exe under wine): its exit status and
output bytes, the text of an error document, log lines stamped with the local
time of the call's zone, and the scratch working directory it ran in, with
its lock stamp and stored report documents; and the simulated OLT those
suites read, an snmpsim agent.

The end-to-end harness (tests/e2e/harness.py), the wine harness
(tests/windows/wine.py) and the command-line suite (tests/util/) import it
from this folder."""
import datetime
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
import zoneinfo


# Where each suite's simulated OLTs listen: port 161 of 127.0.N.x, N of the
# suite's own, so suites run at once (ctest -j, or two build folders) never
# bind one address twice. Every suite takes its addresses from here
# (olt_address); a new suite adds a row. 127.0.30.x is the benchmark's
# (bench/).
OLT_NETWORKS = {
    # tests/e2e, by script: test_<suite>.py (its unprivileged copy runs in a
    # network namespace of its own)
    "simolt": 10,
    "freshness": 11,
    "capture": 12,
    "faults": 13,
    "outcomes": 14,
    "capture_outcome": 15,
    "capture_lock": 16,
    "signal": 17,
    "health": 18,
    "history": 19,
    "large": 20,
    "recovery": 23,
    # tests/windows/test_wine_capture.py, by exe
    "wine_capture_wine64": 21,
    "wine_capture_wine32": 22,
    # tests/util/test_command_line.py, by runner
    "command_line_native": 31,
    "command_line_wine64": 32,
    "command_line_wine32": 33,
}


def olt_address(suite, host):
    """The address `host` (1 to 254) of the network of `suite`, a key of
    OLT_NETWORKS."""
    if suite not in OLT_NETWORKS:
        raise KeyError("suite %r has no network in sensor_calls.OLT_NETWORKS" % suite)
    if not 1 <= host <= 254:
        raise ValueError("host %d is outside 1 to 254" % host)
    return "127.0.%d.%d" % (OLT_NETWORKS[suite], host)


class SimulatedOlt:
    """An snmpsim agent (tools/snmpsim-agent) that serves an OLT described in
    the form of tools/simolt on UDP port 161 of the loopback address ADDRESS,
    with its data and state in a folder of its own under ROOT. REPO is the
    repository root."""

    def __init__(self, repo, root, address, community):
        assert address.startswith("127."), address
        self.repo = repo
        self.root = root
        self.address = address
        self.community = community
        self.state_dir = None
        self.generation = 0

    def start(self, desc):
        sys.path.insert(0, os.path.join(self.repo, "tools", "simolt"))
        import simolt
        self.generation += 1
        base = os.path.join(self.root, "agent-%s-%d" % (self.address, self.generation))
        data_dir = os.path.join(base, "data")
        simolt.write_snmprec(desc, data_dir, self.community)
        self.state_dir = os.path.join(base, "state")
        subprocess.run([os.path.join(self.repo, "tools", "snmpsim-agent"), "start", self.address,
                        "161", data_dir, self.state_dir], check=True, timeout=600)

    def stop(self):
        if self.state_dir is not None:
            state_dir, self.state_dir = self.state_dir, None
            subprocess.run([os.path.join(self.repo, "tools", "snmpsim-agent"), "stop",
                            state_dir], check=True, timeout=60)

    def serve(self, desc):
        """Serves another description from now on."""
        self.stop()
        self.start(desc)


# What the error document of a capture adds when nothing at all came from
# the agent to its first request: the likely causes.
SILENT_AGENT = ("; nenhuma resposta veio do agente SNMP: a comunidade pode estar errada (um agente "
                "SNMP descarta em silêncio um pedido com outra comunidade), a lista de acesso SNMP "
                "da OLT pode não incluir este servidor, ou não há rota até a OLT")

LOG_LINE = re.compile(r"^(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}) (.*)$")
# PRTG shows at most this many characters of a sensor's message.
MAX_TEXT = 2000
# The text of a lock stamp as the POSIX build writes it. Only the file's
# modification time counts; the text is for people.
LOCK_STAMP_TEXT = b"Tue Jun 9 08:03:07 +0000 UTC 2020"


def document(body):
    """A whole report document holding the bytes `body`."""
    return b"<?xml version=\"1.0\"?><prtg>" + body + b"</prtg>"


def error_text(out):
    """The text of the error document that is all of `out` but its one line
    feed (a single line, no CR, a text PRTG shows whole), or None when `out`
    is no such document."""
    if not out.endswith(b"\n") or b"\n" in out[:-1] or b"\r" in out:
        return None
    try:
        root = ElementTree.fromstring(out[:-1])
    except ElementTree.ParseError:
        return None
    if root.tag != "prtg" or [e.tag for e in root] != ["error", "text"]:
        return None
    text = root.find("text").text
    return text if root.find("error").text == "1" and text and len(text) <= MAX_TEXT else None


def zone_name(t):
    """The zone of the aware time `t` as the POSIX build writes it: tz data's
    abbreviation ("UTC", "-03", "IST")."""
    return t.tzname()


def zone_offset(t):
    """The zone of `t` as the Windows build writes it, having no zone names:
    the offset in tz data's form for zones without a name ("-03", "+0530")."""
    offset = int(t.utcoffset().total_seconds())
    sign = "-" if offset < 0 else "+"
    minutes = abs(offset) // 60
    if minutes % 60:
        return "%s%02d%02d" % (sign, minutes // 60, minutes % 60)
    return "%s%02d" % (sign, minutes // 60)


def lock_stamp_at(epoch_seconds, tz, zone_text=zone_name):
    """The lock stamp's text for a capture begun at that second in zone tz,
    the zone written by `zone_text`."""
    t = datetime.datetime.fromtimestamp(epoch_seconds, zoneinfo.ZoneInfo(tz))
    return "%s %s %d %s %s %s %s" % (t.strftime("%a"), t.strftime("%b"), t.day,
                                     t.strftime("%H:%M:%S"), t.strftime("%z"),
                                     zone_text(t), t.strftime("%Y"))


class Run:
    """A finished call: exit status, standard output (bytes), standard error
    (bytes, or text where the runner decoded it), the times it began and
    ended, and the TZ it ran in."""

    def __init__(self, status, out, err, started, ended, tz):
        self.status, self.out, self.err = status, out, err
        self.started, self.ended, self.tz = started, ended, tz

    def __repr__(self):
        return "status %r, stdout %r, stderr %r" % (self.status, self.out[:300], self.err[:600])


class ScratchDirectory:
    """Files of the working directory `self.dir` of a unittest.TestCase."""

    def path(self, name):
        return os.path.join(self.dir, name)

    def write_file(self, name, data, age=None):
        """Writes the file; `age` in seconds dates it in the past (negative:
        in the future)."""
        with open(self.path(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        if age is not None:
            self.set_age(name, age)

    def read_file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def set_age(self, name, seconds):
        """Dates the file `seconds` in the past (negative: in the future)."""
        t = time.time() - seconds
        os.utime(self.path(name), (t, t))
        return t

    def write_lock_stamp(self, address, age=0, text=LOCK_STAMP_TEXT):
        """A lock stamp of `address` written `age` seconds ago: within five
        minutes no call captures."""
        self.write_file("olt_%s.xml" % address, text, age=age)

    def files(self):
        """The names in the directory, but for the capture locks: empty
        regular files "*.lck" that only hold an operating-system lock (the
        lock suite, tests/e2e/test_capture_lock.py, checks them)."""
        return sorted(n for n in os.listdir(self.dir) if not self.is_capture_lock(n))

    def is_capture_lock(self, name):
        path = self.path(name)
        return (name.endswith(".lck") and not os.path.islink(path) and os.path.isfile(path)
                and os.path.getsize(path) == 0)

    def snapshot(self):
        """{name: (content, mtime_ns)} of every regular file."""
        return {name: (self.read_file(name), os.stat(self.path(name)).st_mtime_ns)
                for name in self.files() if os.path.isfile(self.path(name))}


class CallChecks:
    """Assertions on a Run, for a unittest.TestCase."""

    def assert_log_lines(self, run, messages):
        """Standard error is exactly these messages, one log line each ending
        in a single line feed, stamped with the local time of the run's zone
        while it ran."""
        err = run.err.decode("utf-8") if isinstance(run.err, bytes) else run.err
        self.assertTrue(err == "" or err.endswith("\n"), run)
        self.assertNotIn("\r", err, run)
        zone = zoneinfo.ZoneInfo(run.tz)
        earliest = datetime.datetime.fromtimestamp(int(run.started), zone).replace(tzinfo=None)
        latest = datetime.datetime.fromtimestamp(int(run.ended) + 1, zone).replace(tzinfo=None)
        got = []
        for line in err.split("\n")[:-1]:
            m = LOG_LINE.match(line)
            self.assertIsNotNone(m, "not a log line: %r in %r" % (line, run))
            stamp = datetime.datetime.strptime(m.group(1), "%Y/%m/%d %H:%M:%S")
            self.assertTrue(earliest <= stamp <= latest,
                            "log time %s outside the run (%s .. %s, TZ=%s)"
                            % (stamp, earliest, latest, run.tz))
            got.append(m.group(2))
        self.assertEqual(got, list(messages), run)

    def assert_printed(self, run, report):
        """A normal run that printed `report` (bytes or text) and one line
        feed, and logged nothing."""
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.out, (report.encode() if isinstance(report, str) else report)
                         + b"\n", run)
        self.assert_log_lines(run, [])
