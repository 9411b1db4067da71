"""Shared pieces of the end-to-end suite: the built sensor run as PRTG runs it,
in a scratch working directory, against a simulated OLT served by snmpsim on
UDP port 161 of a loopback address of its own (sensor_calls.SimulatedOlt), on
the suite's own network (olt_address).

Each test module is run as
    /usr/bin/python3 test_x.py SENSOR REPO [unittest options]
where SENSOR is the built oltsensor and REPO the repository root.
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# The helpers every suite shares are in tests/; the suites here reach LOG_LINE
# and lock_stamp_at through this module.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import sensor_calls
from sensor_calls import (LOG_LINE, CallChecks, Run, ScratchDirectory, SimulatedOlt,
                          error_text, lock_stamp_at)

SENSOR = None
REPO = None
simolt = None  # tools/simolt/simolt.py, imported by configure()

LOCK_STAMP = re.compile(
    r"^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
    r"[1-9]\d? \d{2}:\d{2}:\d{2} [+-]\d{4} \S+ \d{4}$")
COMMUNITY = "olt-e2e"
SILENT_AGENT = sensor_calls.SILENT_AGENT
CAPTURE_OUTCOME = re.compile(r"^olt_.*_capture\.txt$")
ONU_HISTORY = re.compile(r"^olt_.*_history\.txt$")


# The suite this process runs: the script is test_<suite>.py.
SUITE = re.sub(r"^test_|\.py$", "", os.path.basename(sys.argv[0]))


def olt_address(host):
    """The address `host` (1 to 254) of this suite's own network
    (sensor_calls.OLT_NETWORKS): no other suite's OLT listens on it."""
    return sensor_calls.olt_address(SUITE, host)


def configure(argv):
    """Takes SENSOR and REPO off the command line; returns the rest."""
    global SENSOR, REPO, simolt
    if len(argv) < 3:
        sys.exit("usage: %s SENSOR REPO [unittest options]" % argv[0])
    SENSOR = os.path.abspath(argv[1])
    REPO = os.path.abspath(argv[2])
    sys.path.insert(0, os.path.join(REPO, "tools", "simolt"))
    import simolt as module
    simolt = module
    return [argv[0]] + argv[3:]


def main():
    unittest.main(argv=configure(sys.argv), verbosity=2)


class EndToEnd(ScratchDirectory, CallChecks, unittest.TestCase):
    """A scratch working directory per test, and the helpers to run the sensor
    in it and to look at what it left there."""

    maxDiff = None

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="oltsensor-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.agents_root = tempfile.mkdtemp(prefix="oltsensor-e2e-agents-")
        self.addCleanup(shutil.rmtree, self.agents_root, ignore_errors=True)

    # --- the simulated OLT -------------------------------------------------

    def start_olt(self, desc, address, community=COMMUNITY):
        olt = SimulatedOlt(REPO, self.agents_root, address, community)
        self.addCleanup(olt.stop)
        olt.start(desc)
        return olt

    # --- the sensor --------------------------------------------------------

    def run_sensor(self, *args, tz="America/Sao_Paulo", timeout=90, max_files=None):
        """Runs the sensor to its end; `max_files` limits the descriptors it
        may hold open (RLIMIT_NOFILE)."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": tz}

        def prepare():
            os.umask(0o022)
            if max_files is not None:
                resource.setrlimit(resource.RLIMIT_NOFILE, (max_files, max_files))

        started = time.time()
        p = subprocess.run([SENSOR, *args], cwd=self.dir, env=env, capture_output=True,
                           timeout=timeout, preexec_fn=prepare)
        ended = time.time()
        return Run(p.returncode, p.stdout, p.stderr.decode("utf-8", "replace"),
                         started, ended, tz)

    def start_sensor(self, *args, tz="America/Sao_Paulo"):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": tz}
        return subprocess.Popen([SENSOR, *args], cwd=self.dir, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=lambda: os.umask(0o022))

    def capture_args(self, address, kind="onlineolt", slot=None, community=COMMUNITY):
        args = ["-address", address, "-type", kind]
        if community is not None:
            args += ["-community", community]
        if slot is not None:
            args += ["-slot", str(slot)]
        return args

    # --- assertions --------------------------------------------------------

    def assert_error_document(self, run, status, begins):
        """Standard output is one error document, and one line feed, whose
        text begins with `begins`; the call ended with `status`."""
        self.assertEqual(run.status, status, run)
        text = error_text(run.out)
        self.assertIsNotNone(text, run)
        self.assertTrue(text.startswith(begins), run)

    def assert_no_report(self, run, name):
        """A call that found no report `name`: status 0, nothing logged, and
        an error document that names it."""
        self.assert_error_document(run, 0, "Relatório %s ainda não existe: " % name)
        self.assert_log_lines(run, [])

    def assert_lock_stamped(self, address, run):
        """The lock file holds the time at which `run` began, in its TZ, and
        its modification time lies within the run."""
        content = self.read_file(simolt.lock_file_name(address)).decode("utf-8")
        self.assertRegex(content, LOCK_STAMP)
        mtime = os.stat(self.path(simolt.lock_file_name(address))).st_mtime
        self.assertGreaterEqual(mtime, int(run.started))
        self.assertLessEqual(mtime, run.ended + 1)
        seconds = range(int(run.started), int(run.ended) + 1)
        self.assertIn(content, [lock_stamp_at(s, run.tz) for s in seconds])

    def assert_reports(self, expected, also=()):
        """The working directory holds exactly the expected report files (byte
        for byte, permission bits 0644) plus the names in `also`, and the
        outcome file of each capture that wrote them, which says it
        completed, and the ONU history it keeps."""
        outcomes = [f for f in self.files() if CAPTURE_OUTCOME.match(f)]
        for name in outcomes:
            self.assertRegex(self.read_file(name).decode("ascii"), r"^completed \d+\n\Z", name)
        histories = [f for f in self.files() if ONU_HISTORY.match(f)]
        for name in histories:
            self.assertRegex(self.read_file(name).decode("ascii"),
                             r"^oltsensor ONU history 1\n(\d+ (\d+|-) [01]\n)*end \d+\n\Z", name)
        self.assertEqual(self.files(),
                         sorted(set(expected) | set(also) | set(outcomes) | set(histories)))
        for name, document in expected.items():
            self.assertEqual(self.read_file(name).decode("utf-8"), document, name)
            self.assertEqual(os.stat(self.path(name)).st_mode & 0o777, 0o644, name)
