#!/usr/bin/python3
"""A UDP proxy that records the SNMP requests passing through it.

It sits between the client under test and a real agent (snmpsim or the
scripted fault agent): every datagram is forwarded unchanged, both ways. Each
client address gets its own upstream socket, so the agent's answers go back
to the socket that asked, and the number of client source ports seen is the
number of connections that sent something.

Requests are decoded with pysnmp's message definitions (pyasn1's BER decoder)
only to record them, one line per datagram, written before it is forwarded:

  port=40123 pdu=GetRequest count=90 oids=1.3.6.1.4.1.5875.800.3.1.4.1.2.1,...

(`port` is the client's source port; `pdu` is GetRequest, GetBulkRequest or
the tag of anything else; `count` the number of variable bindings). A datagram
that does not decode gives "port=N pdu=undecodable count=0 oids=".

Usage: recording_proxy.py --ports LOW-HIGH --upstream PORT --log FILE
                          --ready-file FILE --parent PID [--lifetime SECONDS]
                          [--listen-host ADDRESS] [--upstream-host ADDRESS]
Both ends are on 127.0.0.1 unless the host options say another loopback
address; the proxy listens on the first free port of LOW-HIGH and writes its
number to the ready file once it serves. It exits on
SIGTERM, when process PID ends, or after --lifetime seconds.
"""

import argparse
import os
import selectors
import signal
import socket
import sys
import time

from pyasn1.codec.ber import decoder
from pysnmp.proto import api

from agent_lifetime import bind_in_range, die_with_parent
from request_record import pdu_kind

P = api.protoModules[api.protoVersion2c]
HOST = "127.0.0.1"


def describe(data):
    try:
        msg, rest = decoder.decode(data, asn1Spec=P.Message())
        if rest:
            raise ValueError("trailing bytes")
        pdu = P.apiMessage.getPDU(msg)
        kind = pdu_kind(P, pdu)
        binds = P.apiPDU.getVarBinds(pdu)
        oids = [".".join(str(x) for x in oid) for oid, _ in binds]
        return kind, oids
    except Exception:  # anything pysnmp cannot read is recorded as such
        return "undecodable", []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ports", required=True)
    parser.add_argument("--upstream", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--parent", type=int, required=True)
    parser.add_argument("--listen-host", default=HOST)
    parser.add_argument("--upstream-host", default=HOST)
    args = parser.parse_args()
    die_with_parent(args.parent)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listen = bind_in_range(front, args.ports, args.listen_host)
    log = open(args.log, "a", buffering=1)
    sel = selectors.DefaultSelector()
    sel.register(front, selectors.EVENT_READ, None)
    upstream_of = {}  # client address -> socket towards the agent

    tmp = args.ready_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % listen)
    os.rename(tmp, args.ready_file)

    end = time.monotonic() + args.lifetime
    while time.monotonic() < end and os.getppid() == args.parent:
        for key, _ in sel.select(timeout=0.5):
            if key.data is None:
                data, client = front.recvfrom(65535)
                kind, oids = describe(data)
                log.write("port=%d pdu=%s count=%d oids=%s\n" %
                          (client[1], kind, len(oids), ",".join(oids)))
                up = upstream_of.get(client)
                if up is None:
                    up = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                    up.bind((args.upstream_host, 0))
                    up.connect((args.upstream_host, args.upstream))
                    upstream_of[client] = up
                    sel.register(up, selectors.EVENT_READ, client)
                try:
                    up.send(data)
                except OSError:
                    pass  # the agent is gone: the client times out
            else:
                try:
                    data = key.fileobj.recv(65535)
                except OSError:
                    continue  # an ICMP error from the agent's side
                try:
                    front.sendto(data, key.data)
                except OSError:
                    pass


if __name__ == "__main__":
    main()
