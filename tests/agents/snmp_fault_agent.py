#!/usr/bin/python3
"""A scripted SNMP v2c agent that misbehaves on purpose, for the client's tests.

Every message is decoded and encoded by pysnmp (pyasn1's BER codec), never by
the client under test. The community of a request picks the scenario, so one
agent serves a whole test suite:

  echo                GET: one INTEGER per requested OID, its position (0, 1..).
                      GETBULK: the rows of the table below, then one binding
                      outside the subtree.
  silence             never answers.
  wrong-id            a reply with another request ID (value -1), then the
                      right one (value 1).
  garbage             non-SNMP bytes, a cut reply, a reply with a length past
                      its end and an SNMPv1 trap, then the right reply.
  id-zero             the reply carries request ID 0.
  no-bindings         a reply with the right ID but no variable bindings.
  bare-S-I            any request: a reply with the right ID, error-status S,
                      error-index I and no bindings (the form RFC 3416 gives
                      tooBig).
  flood               never answers; the first request starts a flood of
                      replies with another request ID to its sender, back
                      to back, each of about 60,000 bytes in 2,500 bindings,
                      for FLOOD_SECONDS (at most FLOOD_DATAGRAMS of them).
                      Requests that arrive meanwhile are still served.
  big                 a reply of nearly 65535 bytes: one OCTET STRING of
                      65000 bytes 'z' per requested OID (ask for one).
  walk-eom            GETBULK pages of the table, endOfMibView after the last row.
  walk-nosuchname     first page: three rows; then error-status noSuchName.
  walk-stuck          the second page starts with the OID just requested.
  walk-backwards      the second page goes back to the first row.
  walk-outside        GETBULK: the first binding lies outside the subtree;
                      GET of the root: the root itself with INTEGER 42.
  walk-outside-empty  as walk-outside, but the GET answers noSuchObject.
  walk-endless        GETBULK: as many names as asked for, each one arc past
                      the last, for ever.
  error-S-I           any request: the request's NULLs echoed back with
                      error-status S and error-index I.
  walk-error-S        first page: three rows; then error-status S (index 1).
  walk-bare-S         first page: three rows; then error-status S (index 0)
                      and no bindings.
  deaf-N              ignores the first N copies of each request ID and
                      answers the next one (INTEGER 1).
  burst               answers a GET (INTEGER 1), then sends 40 stray replies
                      of 60,000 bytes with another request ID and then,
                      unasked, the answer to the next request ID (an OCTET
                      STRING of 60,000 bytes 'a'); it ignores that next
                      request itself.
  odd-values          GET: an unsigned INTEGER of 2^32 - 7 (five bytes) and a
                      value of application tag 7 (UInteger32), then INTEGER 1.

What the agent receives is checked and written, one line per datagram, to
the log file given with --log:

  community=echo version=1 pdu=GetBulkRequest request_id=123 non_repeaters=0
  max_repetitions=50 nulls=yes oids=1.3.6.1.4.1.99999.1 at=5123.456789

(one line; `at` is when it arrived, in seconds of CLOCK_MONOTONIC, the clock
of std::chrono::steady_clock on Linux; `pdu` is GetRequest, GetBulkRequest or the tag of anything else;
`nulls` says whether every binding's value was NULL; a datagram pysnmp cannot
decode gives the line "undecodable"). The test reads the lines back.

Usage: snmp_fault_agent.py --port-file FILE --log FILE [--lifetime SECONDS]
                           [--port PORT --bind-after SECONDS]
Binds 127.0.0.1 on a free port (or PORT), writes the port number to FILE once
it serves, and exits on SIGTERM or after --lifetime seconds. With
--bind-after it writes FILE at once but binds only SECONDS later: an agent
that comes up late, its port refused (ICMP port unreachable) until then.
"""

import argparse
import os
import select
import signal
import socket
import sys
import time

from pyasn1.codec.ber import decoder, encoder
from pyasn1.error import PyAsn1Error
from pyasn1.type import tag, univ
from pysnmp.proto import api, rfc1902, rfc1905

from request_record import pdu_kind

P = api.protoModules[api.protoVersion2c]
P1 = api.protoModules[api.protoVersion1]

ROOT = (1, 3, 6, 1, 4, 1, 99999, 1)
TABLE = [(ROOT + (i,), P.Integer(i * 10)) for i in range(1, 8)]
OUTSIDE = ((1, 3, 6, 1, 4, 1, 99999, 2, 0), P.Integer(0))


def dotted(oid):
    return ".".join(str(x) for x in oid)


def rows_after(oid, count):
    """The table rows that follow `oid`, at most `count` of them."""
    oid = tuple(oid)
    return [row for row in TABLE if row[0] > oid][:count]


def describe(msg):
    pdu = P.apiMessage.getPDU(msg)
    kind = pdu_kind(P, pdu)
    binds = P.apiPDU.getVarBinds(pdu)
    fields = [
        "community=%s" % bytes(P.apiMessage.getCommunity(msg)).decode("latin-1"),
        "version=%d" % int(msg["version"]),
        "pdu=%s" % kind,
        "request_id=%d" % int(P.apiPDU.getRequestID(pdu)),
    ]
    if kind == "GetBulkRequest":
        fields.append("non_repeaters=%d" % int(P.apiBulkPDU.getNonRepeaters(pdu)))
        fields.append("max_repetitions=%d" % int(P.apiBulkPDU.getMaxRepetitions(pdu)))
    nulls = all(isinstance(v, univ.Null) for _, v in binds)
    fields.append("nulls=%s" % ("yes" if nulls else "no"))
    fields.append("oids=%s" % ",".join(dotted(o) for o, _ in binds))
    return kind, fields


def reply(msg, binds, request_id=None, error_status=0, error_index=0):
    rsp = P.apiMessage.getResponse(msg)
    pdu = P.apiMessage.getPDU(rsp)
    P.apiPDU.setVarBinds(pdu, binds)
    if request_id is not None:
        P.apiPDU.setRequestID(pdu, request_id)
    if error_status:
        P.apiPDU.setErrorStatus(pdu, error_status)
        P.apiPDU.setErrorIndex(pdu, error_index)
    return encoder.encode(rsp)


def v1_trap():
    trap = P1.TrapPDU()
    P1.apiTrapPDU.setDefaults(trap)
    msg = P1.Message()
    P1.apiMessage.setDefaults(msg)
    P1.apiMessage.setCommunity(msg, "garbage")
    P1.apiMessage.setPDU(msg, trap)
    return encoder.encode(msg)


def bulk_page(msg, terminal):
    """The rows after the requested OID, then `terminal` if the table ran out."""
    pdu = P.apiMessage.getPDU(msg)
    start = P.apiPDU.getVarBinds(pdu)[0][0]
    count = int(P.apiBulkPDU.getMaxRepetitions(pdu))
    rows = rows_after(start, count)
    if len(rows) < count:
        rows.append(terminal)
    return rows


# An application type that this agent's peers need not know: UInteger32 of
# RFC 1442, tag 0x47.
class UInteger32(univ.Integer):
    tagSet = univ.Integer.tagSet.tagImplicitly(
        tag.Tag(tag.tagClassApplication, tag.tagFormatSimple, 7))

FLOOD_SECONDS = 4.5
FLOOD_DATAGRAMS = 300000

# Copies of each request ID received so far (deaf-N), and the request IDs
# already answered unasked (burst).
copies_seen = {}
answered_ahead = set()


def answers(scenario, kind, msg):
    """The datagrams to send back, in order."""
    pdu = P.apiMessage.getPDU(msg)
    request_id = int(P.apiPDU.getRequestID(pdu))
    requested = [tuple(o) for o, _ in P.apiPDU.getVarBinds(pdu)]
    good = lambda value: reply(msg, [(o, value) for o in requested])

    if scenario in ("silence", "flood"):
        return []
    if scenario == "walk-endless":
        count = int(P.apiBulkPDU.getMaxRepetitions(pdu))
        last = requested[0] if len(requested[0]) > len(ROOT) else ROOT + (0,)
        return [reply(msg, [(ROOT + (last[len(ROOT)] + i,), P.Integer(i))
                            for i in range(1, count + 1)])]
    if scenario.startswith("error-"):
        status, index = (int(x) for x in scenario.split("-")[1:])
        return [reply(msg, [(o, P.Null("")) for o in requested], error_status=status,
                      error_index=index)]
    if scenario.startswith("bare-"):
        status, index = (int(x) for x in scenario.split("-")[1:])
        return [reply(msg, [], error_status=status, error_index=index)]
    if scenario.startswith("walk-bare-"):
        if requested[0] == ROOT:
            return [reply(msg, TABLE[:3])]
        return [reply(msg, [], error_status=int(scenario.split("-")[2]))]
    if scenario.startswith("walk-error-"):
        if requested[0] == ROOT:
            return [reply(msg, TABLE[:3])]
        status = int(scenario.split("-")[2])
        return [reply(msg, [(requested[0], P.Null(""))], error_status=status, error_index=1)]
    if scenario.startswith("deaf-"):
        key = (scenario, request_id)
        copies_seen[key] = copies_seen.get(key, 0) + 1
        if copies_seen[key] <= int(scenario.split("-")[1]):
            return []
        return [good(P.Integer(1))]
    if scenario == "burst":
        if request_id in answered_ahead:
            return []
        following = request_id % 0x7FFFFFFF + 1
        answered_ahead.add(following)
        stray = reply(msg, [(requested[0], P.OctetString(b"s" * 60000))],
                      request_id=following % 0x7FFFFFFF + 1)
        ahead = reply(msg, [(requested[0], P.OctetString(b"a" * 60000))], request_id=following)
        return [good(P.Integer(1))] + [stray] * 40 + [ahead]
    if scenario == "odd-values":
        # pysnmp's value CHOICE has no UInteger32: a Gauge32 of the same
        # length holds its place and pyasn1's UInteger32 encoding replaces it.
        placeholder = rfc1902.Gauge32(0x5A5A5A)
        datagram = reply(msg, [(requested[0], univ.Integer(2**32 - 7)),
                               (requested[0], placeholder),
                               (requested[0], P.Integer(1))])
        return [datagram.replace(encoder.encode(placeholder),
                                 encoder.encode(UInteger32(0x5A5A5A)))]
    if scenario == "echo":
        if kind == "GetBulkRequest":
            return [reply(msg, bulk_page(msg, OUTSIDE))]
        return [reply(msg, [(o, P.Integer(i)) for i, o in enumerate(requested)])]
    if scenario == "wrong-id":
        other = request_id % 0x7FFFFFFF + 1
        return [reply(msg, [(requested[0], P.Integer(-1))], request_id=other), good(P.Integer(1))]
    if scenario == "garbage":
        whole = good(P.Integer(1))
        past_end = bytearray(whole)
        past_end[1] += 1  # the outer length now reaches past the datagram
        return [b"not an SNMP message", whole[:-3], bytes(past_end), v1_trap(), whole]
    if scenario == "id-zero":
        return [reply(msg, [(requested[0], P.Integer(7))], request_id=0)]
    if scenario == "no-bindings":
        return [reply(msg, [])]
    if scenario == "big":
        return [good(P.OctetString(b"z" * 65000))]
    if scenario == "walk-eom":
        return [reply(msg, bulk_page(msg, (requested[0], rfc1905.endOfMibView)))]
    if scenario == "walk-nosuchname":
        if requested[0] == ROOT:
            return [reply(msg, TABLE[:3])]
        return [reply(msg, [(requested[0], P.Null(""))], error_status=2, error_index=1)]
    if scenario in ("walk-stuck", "walk-backwards"):
        if requested[0] == ROOT:
            return [reply(msg, TABLE[:2])]
        first = (requested[0], P.Integer(99)) if scenario == "walk-stuck" else TABLE[0]
        return [reply(msg, [first, TABLE[2]])]
    if scenario in ("walk-outside", "walk-outside-empty"):
        if kind == "GetBulkRequest":
            return [reply(msg, [OUTSIDE, OUTSIDE])]
        value = P.Integer(42) if scenario == "walk-outside" else rfc1905.noSuchObject
        return [reply(msg, [(requested[0], value)])]
    return []


class Flood:
    """Stray replies to one sender, sent a few at a time between requests."""

    def __init__(self, msg, peer):
        pdu = P.apiMessage.getPDU(msg)
        other = int(P.apiPDU.getRequestID(pdu)) % 0x7FFFFFFF + 1
        name = tuple(P.apiPDU.getVarBinds(pdu)[0][0])
        self.datagram = reply(msg, [(name, P.Integer(i)) for i in range(2500)],
                              request_id=other)
        self.peer = peer
        self.end = time.monotonic() + FLOOD_SECONDS
        self.left = FLOOD_DATAGRAMS

    def send_some(self, sock):
        """Sends a few datagrams; False once the flood is over."""
        for _ in range(16):
            try:
                sock.sendto(self.datagram, self.peer)
            except OSError:
                pass  # the sender is gone or its buffer is full: go on
            self.left -= 1
        return self.left > 0 and time.monotonic() < self.end


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--bind-after", type=float, default=0.0)
    args = parser.parse_args()

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    log = open(args.log, "a", buffering=1)

    def write_port(port):
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.rename(tmp, args.port_file)

    if args.bind_after > 0:
        write_port(args.port)
        time.sleep(args.bind_after)
        sock.bind(("127.0.0.1", args.port))
    else:
        sock.bind(("127.0.0.1", args.port))
        write_port(sock.getsockname()[1])

    end = time.monotonic() + args.lifetime
    flood = None
    while time.monotonic() < end:
        wait = 0 if flood else max(0.01, end - time.monotonic())
        readable, _, _ = select.select([sock], [], [], wait)
        if flood and not flood.send_some(sock):
            flood = None
        if not readable:
            continue
        data, peer = sock.recvfrom(65535)
        arrived = time.monotonic()
        try:
            msg, rest = decoder.decode(data, asn1Spec=P.Message())
            if rest:
                raise PyAsn1Error("trailing bytes")
            kind, fields = describe(msg)
        except (PyAsn1Error, KeyError, ValueError, TypeError):
            log.write("undecodable\n")
            continue
        log.write(" ".join(fields) + " at=%.6f\n" % arrived)
        scenario = bytes(P.apiMessage.getCommunity(msg)).decode("latin-1")
        if scenario == "flood" and flood is None:
            flood = Flood(msg, peer)
        for datagram in answers(scenario, kind, msg):
            sock.sendto(datagram, peer)


if __name__ == "__main__":
    main()
