#!/usr/bin/python3
"""The scripted SNMP v2c agent that misbehaves on purpose, for the tests of
the SNMP client, the OLT client and the sensor.

Every message is decoded and encoded by pysnmp (pyasn1's BER codec), never by
the client under test. The community of a request names its scenario, so one
agent serves a whole test suite; the scenario is, in this order:

  SCENARIOS/<community>.json, read at every request, so a test writes its
      scenario just before it runs the query: an OLT given as data (the
      reply function "olt" of replies.py) unless its "reply" names another;
  the scenario of that name in scenarios.py.

A community with neither, or with "/" or a leading "." (no file then), gets
no answer at all. What each scenario does is in replies.py and scenarios.py.

With --log, what the agent receives is checked and written, one line per
datagram:

  community=echo version=1 pdu=GetBulkRequest request_id=123 non_repeaters=0
  max_repetitions=50 nulls=yes oids=1.3.6.1.4.1.99999.1 port=40123 at=5123.456789

(one line; `port` is the sender's source port, `at` when it arrived, in
seconds of CLOCK_MONOTONIC, the clock of std::chrono::steady_clock on Linux;
`pdu` is GetRequest, GetBulkRequest or the tag of anything else; `nulls` says
whether every binding's value was NULL; a datagram pysnmp cannot decode gives
the line "undecodable"). The test reads the lines back.

Usage: fault_agent.py --ready-file FILE [--address A] [--ports PORT|LOW-HIGH]
                      [--bind-after SECONDS] [--scenarios DIR] [--log FILE]
                      [--parent PID] [--lifetime SECONDS]
Binds the loopback address A (127.0.0.1) on PORT (0, the default: any free
one) or the first free port of LOW-HIGH, writes the port number to the ready
file once it serves, and exits on SIGTERM, when process PID ends, or after
--lifetime seconds (600). With --bind-after it writes the ready file at once
but binds PORT only SECONDS later: an agent that comes up late, its port
refused (ICMP port unreachable) until then.
"""

import argparse
import json
import os
import select
import signal
import socket
import sys
import time

from pyasn1.codec.ber import decoder
from pyasn1.error import PyAsn1Error
from pyasn1.type import univ

from agent_lifetime import bind_in_range, die_with_parent
from replies import P, REPLIES, Later, Request
from scenarios import named


def record(request, msg):
    """The fields of the log line of a decoded request."""
    fields = [
        "community=%s" % request.community,
        "version=%d" % int(msg["version"]),
        "pdu=%s" % request.kind,
        "request_id=%d" % request.request_id,
    ]
    if request.kind == "GetBulkRequest":
        fields.append("non_repeaters=%d" % int(P.apiBulkPDU.getNonRepeaters(request.pdu)))
        fields.append("max_repetitions=%d" % request.max_repetitions())
    binds = P.apiPDU.getVarBinds(request.pdu)
    nulls = all(isinstance(v, univ.Null) for _, v in binds)
    fields.append("nulls=%s" % ("yes" if nulls else "no"))
    fields.append("oids=%s" % ",".join(".".join(str(x) for x in o) for o in request.requested))
    return fields


def scenario_of(community, directory):
    """The scenario `community` names (see above), or None."""
    if directory and "/" not in community and not community.startswith("."):
        try:
            with open(os.path.join(directory, community + ".json"), encoding="utf-8") as f:
                scenario = json.load(f)
            return dict({"reply": "olt"}, **scenario)
        except FileNotFoundError:
            pass
    return named(community)


def write_ready(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.rename(tmp, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--ports", default="0")
    parser.add_argument("--bind-after", type=float, default=0.0)
    parser.add_argument("--scenarios")
    parser.add_argument("--log")
    parser.add_argument("--parent", type=int)
    parser.add_argument("--lifetime", type=float, default=600.0)
    args = parser.parse_args()
    if args.parent is not None:
        die_with_parent(args.parent)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    log = open(args.log, "a", buffering=1) if args.log else None

    if args.bind_after > 0:
        port = int(args.ports)
        write_ready(args.ready_file, port)
        time.sleep(args.bind_after)
        sock.bind((args.address, port))
    else:
        write_ready(args.ready_file, bind_in_range(sock, args.ports, args.address))

    def send(datagram, peer):
        try:
            sock.sendto(datagram, peer)
        except OSError:
            pass  # the sender is gone or its buffer is full: go on

    end = time.monotonic() + args.lifetime
    memories = {}  # community -> what its reply function keeps across requests
    flood = None   # (stream, peer): the one stream of datagrams under way
    later = []     # (when, datagram, peer): answers held back, in time order
    while time.monotonic() < end and (args.parent is None or os.getppid() == args.parent):
        wait = 0 if flood else min(0.5, max(0.01, end - time.monotonic()))
        if later:
            wait = min(wait, max(0, later[0][0] - time.monotonic()))
        readable, _, _ = select.select([sock], [], [], wait)
        if flood and not flood[0].send_some(lambda datagram: send(datagram, flood[1])):
            flood = None
        while later and later[0][0] <= time.monotonic():
            send(later[0][1], later[0][2])
            later.pop(0)
        if not readable:
            continue
        data, peer = sock.recvfrom(65535)
        arrived = time.monotonic()
        try:
            msg, rest = decoder.decode(data, asn1Spec=P.Message())
            if rest:
                raise PyAsn1Error("trailing bytes")
            request = Request(msg)
            fields = record(request, msg)
        except (PyAsn1Error, KeyError, ValueError, TypeError):
            if log:
                log.write("undecodable\n")
            continue
        if log:
            log.write(" ".join(fields) + " port=%d at=%.6f\n" % (peer[1], arrived))
        try:
            scenario = scenario_of(request.community, args.scenarios)
            if scenario is None:
                continue
            reply = REPLIES[scenario["reply"]]
            out = reply(request, scenario, memories.setdefault(request.community, {}))
        except Exception as e:  # a scenario the test got wrong: say so, answer nothing
            sys.stderr.write("fault_agent: community %r: %r\n" % (request.community, e))
            continue
        for item in out:
            if isinstance(item, Later):
                later.append((arrived + item.delay, item.datagram, peer))
                later.sort(key=lambda held: held[0])
            elif isinstance(item, bytes):
                send(item, peer)
            elif flood is None:
                flood = (item, peer)


if __name__ == "__main__":
    main()
