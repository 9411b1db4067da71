#!/usr/bin/python3
"""A scripted SNMP v2c agent that plays a misbehaving FiberHome OLT.

Messages are decoded and encoded by pysnmp (pyasn1's BER codec), never by the
client under test. The community of a request names its scenario: the file
SCENARIO_DIR/<community>.json, read at every request, so a test writes its
scenario just before it runs the query:

  {
    "walk": [["1.3.6.1.4.1.5875.800.3.1.4.1.1.7", "int", 7], ...],
    "get":  [["1.3.6.1.4.1.5875.800.3.1.4.1.2.7", "int", 1], ...]
  }

"walk" answers every GetBulkRequest with these bindings followed by one
endOfMibView, so a walk ends after one page. "get" answers every GetRequest
with exactly these bindings, whatever was asked (the request ID is the
request's). A missing key, or a community without a file, means no answer
at all: the client times out. Instead of "walk" or "get" a scenario may hold

  "walk_error" / "get_error": [status, index]
      the request's own NULL bindings echoed back with that error-status;
  "walk_bare_error" / "get_bare_error": [status, index]
      that error-status and no binding at all (the form of a tooBig answer);
  "walk_endless": "<root>"
      as many INTEGER bindings as asked for, named <root>.1, <root>.2 and so
      on from where the request left off, for ever;
  "table": {"<oid>": ["int", 1], ...}   (instead of "get")
      every GetRequest answered OID by OID from this table, noSuchInstance
      for an OID it lacks: an OLT that answers a whole capture.

Value kinds: int, gauge, counter, timeticks (a number); uint (an INTEGER
outside the 32-bit signed range, as agents send unsigned values); hex (an OCTET STRING
given as hex digits); ip ("a.b.c.d"); oid (dotted text); null,
noSuchObject, noSuchInstance, endOfMibView (no value).

Usage: olt_fault_agent.py --ports LOW-HIGH --scenarios DIR --ready-file FILE
                          --parent PID [--lifetime SECONDS] [--address A]
Binds the first free port of LOW-HIGH on 127.0.0.1 (or the loopback address
A, for the sensor, which asks port 161), writes its number to the
ready file once it serves, and exits on SIGTERM, when process PID ends, or
after --lifetime seconds.
"""

import argparse
import json
import os
import signal
import socket
import sys
import time

from pyasn1.codec.ber import decoder, encoder
from pyasn1.error import PyAsn1Error
from pyasn1.type import univ
from pysnmp.proto import api, rfc1902, rfc1905

from agent_lifetime import bind_in_range, die_with_parent

P = api.protoModules[api.protoVersion2c]


def oid_of(text):
    return tuple(int(arc) for arc in text.strip(".").split("."))


def value_of(kind, value):
    makers = {
        "int": lambda: P.Integer(value),
        "uint": lambda: univ.Integer(value),
        "gauge": lambda: rfc1902.Gauge32(value),
        "counter": lambda: rfc1902.Counter32(value),
        "timeticks": lambda: rfc1902.TimeTicks(value),
        "hex": lambda: P.OctetString(bytes.fromhex(value)),
        "ip": lambda: rfc1902.IpAddress(value),
        "oid": lambda: P.ObjectIdentifier(oid_of(value)),
        "null": lambda: P.Null(""),
        "noSuchObject": lambda: rfc1905.noSuchObject,
        "noSuchInstance": lambda: rfc1905.noSuchInstance,
        "endOfMibView": lambda: rfc1905.endOfMibView,
    }
    return makers[kind]()


def bindings(rows):
    return [(oid_of(name), value_of(kind, value)) for name, kind, value in rows]


def reply(msg, binds, error=None):
    rsp = P.apiMessage.getResponse(msg)
    pdu = P.apiMessage.getPDU(rsp)
    P.apiPDU.setVarBinds(pdu, binds)
    if error is not None:
        P.apiPDU.setErrorStatus(pdu, error[0])
        P.apiPDU.setErrorIndex(pdu, error[1])
    return encoder.encode(rsp)


def echo_with_error(msg, error):
    requested = [tuple(o) for o, _ in P.apiPDU.getVarBinds(P.apiMessage.getPDU(msg))]
    return reply(msg, [(o, P.Null("")) for o in requested], error)


def endless_page(msg, root):
    pdu = P.apiMessage.getPDU(msg)
    start = tuple(P.apiPDU.getVarBinds(pdu)[0][0])
    last = start[len(root)] if len(start) > len(root) else 0
    count = int(P.apiBulkPDU.getMaxRepetitions(pdu))
    return reply(msg, [(root + (last + i,), P.Integer(last + i)) for i in range(1, count + 1)])


def answer(scenario_dir, msg):
    community = bytes(P.apiMessage.getCommunity(msg)).decode("latin-1")
    if "/" in community or community.startswith("."):
        return None
    try:
        with open(os.path.join(scenario_dir, community + ".json"), encoding="utf-8") as f:
            scenario = json.load(f)
    except OSError:
        return None
    pdu = P.apiMessage.getPDU(msg)
    if pdu.tagSet == P.GetBulkRequestPDU.tagSet:
        if "walk_error" in scenario:
            return echo_with_error(msg, scenario["walk_error"])
        if "walk_bare_error" in scenario:
            return reply(msg, [], scenario["walk_bare_error"])
        if "walk_endless" in scenario:
            return endless_page(msg, oid_of(scenario["walk_endless"]))
        if "walk" not in scenario:
            return None
        binds = bindings(scenario["walk"])
        last = binds[-1][0] if binds else tuple(P.apiPDU.getVarBinds(pdu)[0][0])
        return reply(msg, binds + [(last, rfc1905.endOfMibView)])
    if pdu.tagSet == P.GetRequestPDU.tagSet:
        if "get_error" in scenario:
            return echo_with_error(msg, scenario["get_error"])
        if "get_bare_error" in scenario:
            return reply(msg, [], scenario["get_bare_error"])
        if "table" in scenario:
            table = scenario["table"]
            requested = [".".join(str(arc) for arc in o) for o, _ in P.apiPDU.getVarBinds(pdu)]
            return reply(msg, bindings([[name] + table.get(name, ["noSuchInstance", None])
                                        for name in requested]))
        if "get" not in scenario:
            return None
        return reply(msg, bindings(scenario["get"]))
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ports", required=True)
    parser.add_argument("--scenarios", required=True)
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--parent", type=int, required=True)
    parser.add_argument("--address", default="127.0.0.1")
    args = parser.parse_args()
    die_with_parent(args.parent)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    port = bind_in_range(sock, args.ports, args.address)
    tmp = args.ready_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.rename(tmp, args.ready_file)

    end = time.monotonic() + args.lifetime
    sock.settimeout(0.5)
    while time.monotonic() < end and os.getppid() == args.parent:
        try:
            data, peer = sock.recvfrom(65535)
        except socket.timeout:
            continue
        try:
            msg, rest = decoder.decode(data, asn1Spec=P.Message())
            if rest:
                continue
            datagram = answer(args.scenarios, msg)
        except (PyAsn1Error, KeyError, ValueError, TypeError) as e:
            sys.stderr.write("olt_fault_agent: %s\n" % e)
            continue
        if datagram is not None:
            sock.sendto(datagram, peer)


if __name__ == "__main__":
    main()
