"""A stretch of PRTG's day against one healthy OLT, without a mutex name:
every sensor kind of a 16-slot OLT (16 onlineslot, 16 statusslot, 16
signalslot, and onlineolt, statusolt and signalolt: 51 sensors) scanned
every INTERVAL seconds, their scans started in overlapping bursts as PRTG
spreads a device's sensors over the interval. The OLT is tools/simolt served
by snmpsim on ADDRESS:161, healthy throughout, so every call should end with
status 0; the script prints how many did not.

The sensor runs on the real clock (its five-minute and 30-minute windows
are not compressed), so this runs for real time: --minutes (20 by default)
covers four capture windows and the first signal window; a whole day is
--minutes 1440.

Usage (as root, in a private network namespace, from the repository root):
    unshare -n sh -c 'ip link set lo up && python3 bench/prtg_day.py build/oltsensor .'
    [--minutes M] [--interval S] [--onus-per-pon N] [--seed N]
"""
import argparse
import collections
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ADDRESS = "127.0.30.2"
COMMUNITY = "wenk"
SLOTS = 16
PONS = 16
# PRTG's largest timeout: a call that takes longer is killed.
TIMEOUT = 900


def sensors():
    """(kind, slot) of every sensor of the OLT."""
    found = []
    for kind in ("onlineslot", "statusslot", "signalslot"):
        found += [(kind, slot) for slot in range(1, SLOTS + 1)]
    return found + [("onlineolt", None), ("statusolt", None), ("signalolt", None)]


def bursts(rng, interval):
    """The sensors in bursts of 4 to 17, each burst starting at a random
    moment of the interval and its sensors within a second of it: a start
    offset per sensor."""
    pending = sensors()
    rng.shuffle(pending)
    offsets = {}
    while pending:
        size = min(len(pending), rng.randint(4, 17))
        start = rng.uniform(0, interval)
        for sensor in pending[:size]:
            offsets[sensor] = start + rng.uniform(0, 1)
        pending = pending[size:]
    return offsets


def text_of(out):
    m = re.search(rb"<text>(.*?)</text>", out)
    return m.group(1).decode("utf-8", "replace") if m else ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sensor")
    parser.add_argument("repo")
    parser.add_argument("--minutes", type=float, default=20)
    parser.add_argument("--interval", type=float, default=60)
    parser.add_argument("--onus-per-pon", type=int, default=8)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    sensor = os.path.abspath(args.sensor)
    repo = os.path.abspath(args.repo)
    sys.path.insert(0, os.path.join(repo, "tools", "simolt"))
    import simolt

    root = tempfile.mkdtemp(prefix="oltsensor-prtg-day-")
    work = os.path.join(root, "probe")
    os.mkdir(work)
    data = os.path.join(root, "data")
    state = os.path.join(root, "state")
    desc = {"grid": {"slots": list(range(1, SLOTS + 1)), "pons": PONS,
                     "onus_per_pon": args.onus_per_pon, "status_cycle": [1, 1, 1, 0, 2, 3],
                     "rx_power_cycle": [-2150, -1890, -2730, -2400]}}
    simolt.write_snmprec(desc, data, COMMUNITY)
    agent = os.path.join(repo, "tools", "snmpsim-agent")
    subprocess.run([agent, "start", ADDRESS, "161", data, state], check=True, timeout=600)

    rng = random.Random(args.seed)
    offsets = bursts(rng, args.interval)
    statuses = collections.Counter()
    failures = []
    slowest = [0.0]
    lock = threading.Lock()

    def call(kind, slot):
        command = [sensor, "-address", ADDRESS, "-community", COMMUNITY, "-type", kind]
        if slot is not None:
            command += ["-slot", str(slot)]
        started = time.time()
        try:
            p = subprocess.run(command, cwd=work, capture_output=True, timeout=TIMEOUT)
            status, out = p.returncode, p.stdout
        except subprocess.TimeoutExpired:
            status, out = "killed", b""
        took = time.time() - started
        with lock:
            statuses[status] += 1
            slowest[0] = max(slowest[0], took)
            if status != 0:
                failures.append((time.strftime("%H:%M:%S", time.localtime(started)), kind, slot,
                                 status, text_of(out)))

    began = time.time()
    end = began + args.minutes * 60
    schedule = sorted((offset, sensor_) for sensor_, offset in offsets.items())
    threads = []
    try:
        cycle = 0
        while True:
            base = began + cycle * args.interval
            if base >= end:
                break
            for offset, (kind, slot) in schedule:
                at = base + offset
                if at >= end:
                    break
                time.sleep(max(0.0, at - time.time()))
                t = threading.Thread(target=call, args=(kind, slot))
                t.start()
                threads.append(t)
            cycle += 1
        for t in threads:
            t.join()
    finally:
        subprocess.run([agent, "stop", state], timeout=60)
        shutil.rmtree(root, ignore_errors=True)

    total = sum(statuses.values())
    print("sensors: %d, interval %.0f s, span %.1f minutes, ONUs: %d"
          % (len(offsets), args.interval, args.minutes, SLOTS * PONS * args.onus_per_pon))
    print("calls: %d, slowest %.2f s" % (total, slowest[0]))
    print("calls with status other than 0: %d" % (total - statuses[0]))
    for at, kind, slot, status, text in failures[:20]:
        print("  %s %s%s status %s: %s" % (at, kind, "" if slot is None else " -slot %d" % slot,
                                           status, text[:200]))


if __name__ == "__main__":
    main()
