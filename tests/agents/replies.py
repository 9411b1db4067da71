"""The reply functions of the fault agent: what it sends back for one request.

A scenario is a dict: its "reply" names one of the functions of REPLIES and
its other keys are that function's parameters. Every datagram is decoded and
encoded by pysnmp (pyasn1's BER codec), never by the client under test.

A reply function is called as f(request, scenario, memory) and returns what to
send to the request's sender, in order:

  bytes    a datagram, sent at once;
  Later    a datagram sent `delay` seconds after the request arrived;
  Flood    a stream of datagrams sent between requests (one at a time per
           agent: a Flood returned while one runs is dropped).

`memory` is a dict kept for the community across its requests (copies of a
request ID already seen, answers already sent unasked).

Bindings in a scenario are lists [name, kind, value]. The name is dotted text,
or ASKED ("<asked>") for the first OID of the request. Value kinds: int,
gauge, counter, timeticks (a number); uint (an INTEGER outside the 32-bit
signed range, as agents send unsigned values); hex (an OCTET STRING given as
hex digits); ip ("a.b.c.d"); oid (dotted text); null, noSuchObject,
noSuchInstance, endOfMibView (no value).

Parameters several functions take:

  status, index    the error-status and error-index of the reply (both or
                   neither; without them the reply has error-status 0).
"""

import collections
import time

from pyasn1.codec.ber import decoder, encoder
from pyasn1.type import tag, univ
from pysnmp.proto import api, rfc1902, rfc1905

from request_record import pdu_kind

P = api.protoModules[api.protoVersion2c]
P1 = api.protoModules[api.protoVersion1]

ASKED = "<asked>"

Later = collections.namedtuple("Later", "delay datagram")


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


class Request:
    """One decoded request, and the replies to it."""

    def __init__(self, msg):
        self.msg = msg
        self.pdu = P.apiMessage.getPDU(msg)
        self.kind = pdu_kind(P, self.pdu)
        self.request_id = int(P.apiPDU.getRequestID(self.pdu))
        self.requested = [tuple(o) for o, _ in P.apiPDU.getVarBinds(self.pdu)]
        self.community = bytes(P.apiMessage.getCommunity(msg)).decode("latin-1")

    def max_repetitions(self):
        """The max-repetitions of a GETBULK (of any other PDU, its error-index)."""
        return int(P.apiBulkPDU.getMaxRepetitions(self.pdu))

    def bindings(self, rows):
        """The (name, value) pairs of scenario bindings."""
        return [(self.requested[0] if name == ASKED else oid_of(name), value_of(kind, value))
                for name, kind, value in rows]

    def reply(self, binds, request_id=None, error=None):
        """The response datagram with `binds`; its request ID is the request's
        unless given, and `error` is (error-status, error-index)."""
        rsp = P.apiMessage.getResponse(self.msg)
        pdu = P.apiMessage.getPDU(rsp)
        P.apiPDU.setVarBinds(pdu, binds)
        if request_id is not None:
            P.apiPDU.setRequestID(pdu, request_id)
        if error is not None:
            P.apiPDU.setErrorStatus(pdu, error[0])
            P.apiPDU.setErrorIndex(pdu, error[1])
        return encoder.encode(rsp)

    def each(self, value, error=None):
        """Every requested OID with `value`."""
        return self.reply([(o, value) for o in self.requested], error=error)


def error_of(scenario):
    return (scenario["status"], scenario["index"]) if "status" in scenario else None


def next_id(request_id):
    """Another valid request ID: the one after `request_id`."""
    return request_id % 0x7FFFFFFF + 1


def rows_after(oid, rows, count):
    """The `rows` ((name, value) pairs) that follow `oid`, at most `count`."""
    return [row for row in rows if row[0] > oid][:count]


# --- plain answers --------------------------------------------------------


def none(request, scenario, memory):
    """Never answers."""
    return []


def fixed(request, scenario, memory):
    """The bindings of the request's PDU kind ("GetRequest", "GetBulkRequest")
    if the scenario has them, else "bindings", whatever was asked; with
    "request_id" that request ID in place of the request's."""
    rows = scenario.get(request.kind, scenario.get("bindings"))
    if rows is None:
        return []
    return [request.reply(request.bindings(rows), scenario.get("request_id"),
                          error_of(scenario))]


def each(request, scenario, memory):
    """Every requested OID with one "value" ([kind, value])."""
    return [request.each(value_of(*scenario["value"]), error_of(scenario))]


def echo(request, scenario, memory):
    """GET: one INTEGER per requested OID, its position (0, 1, ...). GETBULK:
    as table_walk."""
    if request.kind == "GetBulkRequest":
        return table_walk(request, scenario, memory)
    return [request.reply([(o, P.Integer(i)) for i, o in enumerate(request.requested)])]


# --- answers that do not fit the request -------------------------------------


def _other_prefix(o):
    return o[:-3] + (o[-3] + 1,) + o[-2:]


# How "mangled" changes the right answer's (name, value) pairs.
MANGLINGS = {
    "short": lambda binds: binds[:-1],
    "twice": lambda binds: [b for b in binds for _ in (0, 1)],
    "other-prefix": lambda binds: [(_other_prefix(o), v) for o, v in binds],
    "cut": lambda binds: [(o[:-1], v) for o, v in binds],
    "extra-arc": lambda binds: [(o + (0,), v) for o, v in binds],
    "swapped": lambda binds: [binds[i ^ 1] if (i ^ 1) < len(binds) else binds[i]
                              for i in range(len(binds))],
    "reversed": lambda binds: binds[::-1],
}


def mangled(request, scenario, memory):
    """The answer of echo (one INTEGER per requested OID, its position) with
    the change "how" of MANGLINGS; with "request_id" that ID in place of the
    request's, and with "then_right" the right answer after it."""
    right = [(o, P.Integer(i)) for i, o in enumerate(request.requested)]
    out = [request.reply(MANGLINGS[scenario["how"]](right), scenario.get("request_id"))]
    if scenario.get("then_right"):
        out.append(request.reply(right))
    return out


def not_response(request, scenario, memory):
    """Datagrams with the request's ID and INTEGER -1 for each OID that are
    not Response PDUs (a GetRequest, a Report, an SNMPv2 trap), then the
    right answer (INTEGER 1)."""
    out = []
    for make in (P.GetRequestPDU, P.ReportPDU, P.SNMPv2TrapPDU):
        pdu = make()
        P.apiPDU.setDefaults(pdu)
        P.apiPDU.setRequestID(pdu, request.request_id)
        P.apiPDU.setVarBinds(pdu, [(o, P.Integer(-1)) for o in request.requested])
        msg = P.Message()
        P.apiMessage.setDefaults(msg)
        P.apiMessage.setCommunity(msg, request.community)
        P.apiMessage.setPDU(msg, pdu)
        out.append(encoder.encode(msg))
    return out + [request.each(P.Integer(1))]


def earlier_id_zero(request, scenario, memory):
    """The answer to this community's request before this one, re-sent with
    ID 0, then the right answer (one INTEGER per requested OID, its position
    plus 100 times the number of requests before)."""
    count = memory.get("count", 0)
    memory["count"] = count + 1
    right = [(o, P.Integer(100 * count + i)) for i, o in enumerate(request.requested)]
    out = []
    if "last" in memory:
        out.append(request.reply(memory["last"], request_id=0))
    memory["last"] = right
    return out + [request.reply(right)]


# --- walks ------------------------------------------------------------------


def table_walk(request, scenario, memory):
    """The "rows" after the requested OID, as many as max-repetitions asks;
    if the rows run out first, then "end": a binding, or "endOfMibView" named
    as the requested OID."""
    count = request.max_repetitions()
    rows = rows_after(request.requested[0], request.bindings(scenario["rows"]), count)
    if len(rows) < count:
        end = scenario["end"]
        rows.append((request.requested[0], rfc1905.endOfMibView) if end == "endOfMibView"
                    else request.bindings([end])[0])
    return [request.reply(rows)]


def pages(request, scenario, memory):
    """A request for "root" gets the bindings "first"; any other gets "then"
    (with "status" and "index" if given)."""
    if request.requested[0] == oid_of(scenario["root"]):
        return [request.reply(request.bindings(scenario["first"]))]
    return [request.reply(request.bindings(scenario["then"]), error=error_of(scenario))]


def endless(request, scenario, memory):
    """As many INTEGER bindings as max-repetitions asks, named <root>.N+1,
    <root>.N+2, ... after the requested <root>.N (N 0 for the root itself),
    for ever. Their values: "values" "count" 1, 2, ...; "arc" N+1, N+2, ..."""
    root = oid_of(scenario["root"])
    start = request.requested[0]
    last = start[len(root)] if len(start) > len(root) else 0
    by_count = scenario["values"] == "count"
    return [request.reply([(root + (last + i,), P.Integer(i if by_count else last + i))
                           for i in range(1, request.max_repetitions() + 1)])]


# --- datagrams that are not the answer ---------------------------------------


def wrong_id(request, scenario, memory):
    """A reply with another request ID (INTEGER -1), then the right one
    (INTEGER 1)."""
    return [request.reply([(request.requested[0], P.Integer(-1))],
                          request_id=next_id(request.request_id)),
            request.each(P.Integer(1))]


def v1_trap():
    trap = P1.TrapPDU()
    P1.apiTrapPDU.setDefaults(trap)
    msg = P1.Message()
    P1.apiMessage.setDefaults(msg)
    P1.apiMessage.setCommunity(msg, "garbage")
    P1.apiMessage.setPDU(msg, trap)
    return encoder.encode(msg)


def garbage(request, scenario, memory):
    """Non-SNMP bytes, a cut reply, a reply whose length reaches past its end
    and an SNMPv1 trap, then the right reply (INTEGER 1)."""
    whole = request.each(P.Integer(1))
    past_end = bytearray(whole)
    past_end[1] += 1  # the outer length now reaches past the datagram
    return [b"not an SNMP message", whole[:-3], bytes(past_end), v1_trap(), whole]


def burst(request, scenario, memory):
    """Answers a GET (INTEGER 1), then sends "strays" replies of "size" bytes
    with another request ID and then, unasked, the answer to the next request
    ID (an OCTET STRING of "size" bytes 'a'); it ignores that next request
    itself."""
    ahead = memory.setdefault("answered ahead", set())
    if request.request_id in ahead:
        return []
    following = next_id(request.request_id)
    ahead.add(following)
    name = request.requested[0]
    size = scenario["size"]
    stray = request.reply([(name, P.OctetString(b"s" * size))], request_id=next_id(following))
    unasked = request.reply([(name, P.OctetString(b"a" * size))], request_id=following)
    return [request.each(P.Integer(1))] + [stray] * scenario["strays"] + [unasked]


class Flood:
    """Stray replies to one sender, a few at a time between requests: each
    one "bindings" INTEGERs named as the request's first OID, with another
    request ID, for "seconds" (at most "datagrams" of them)."""

    def __init__(self, request, scenario):
        self.request = request
        self.bindings = scenario["bindings"]
        self.datagram = None  # made when the flood starts: one dropped costs nothing
        self.end = time.monotonic() + scenario["seconds"]
        self.left = scenario["datagrams"]

    def send_some(self, send):
        """Sends a few datagrams with `send`; False once the flood is over."""
        if self.datagram is None:
            name = self.request.requested[0]
            self.datagram = self.request.reply(
                [(name, P.Integer(i)) for i in range(self.bindings)],
                request_id=next_id(self.request.request_id))
        for _ in range(16):
            send(self.datagram)
            self.left -= 1
        return self.left > 0 and time.monotonic() < self.end


def flood(request, scenario, memory):
    """Never answers; starts a Flood to the sender."""
    return [Flood(request, scenario)]


# --- answers that take their time ------------------------------------------


def deaf(request, scenario, memory):
    """Ignores the first "copies" copies of each request ID and answers the
    next one (INTEGER 1)."""
    seen = memory.setdefault("copies", {})
    seen[request.request_id] = seen.get(request.request_id, 0) + 1
    if seen[request.request_id] <= scenario["copies"]:
        return []
    return [request.each(P.Integer(1))]


def late(request, scenario, memory):
    """Answers each request ID once, "ms" milliseconds after its first copy
    arrived, with INTEGER the request ID itself (later copies get nothing)."""
    seen = memory.setdefault("ids", set())
    if request.request_id in seen:
        return []
    seen.add(request.request_id)
    return [Later(scenario["ms"] / 1000.0, request.each(P.Integer(request.request_id)))]


# --- values of odd encodings -------------------------------------------------


# An application type that this agent's peers need not know: UInteger32 of
# RFC 1442, tag 0x47.
class UInteger32(univ.Integer):
    tagSet = univ.Integer.tagSet.tagImplicitly(
        tag.Tag(tag.tagClassApplication, tag.tagFormatSimple, 7))


def odd_values(request, scenario, memory):
    """For a GET of three OIDs, in order: an unsigned INTEGER of 2^32 - 7
    (five bytes), a value of application tag 7 (UInteger32) and INTEGER 1."""
    # pysnmp's value CHOICE has no UInteger32: a Gauge32 of the same length
    # holds its place and pyasn1's UInteger32 encoding replaces it.
    names = request.requested
    placeholder = rfc1902.Gauge32(0x5A5A5A)
    datagram = request.reply([(names[0], univ.Integer(2**32 - 7)), (names[1], placeholder),
                              (names[2], P.Integer(1))])
    return [datagram.replace(encoder.encode(placeholder), encoder.encode(UInteger32(0x5A5A5A)))]


# --- an OLT given as data ----------------------------------------------------


def olt(request, scenario, memory):
    """The answers of a misbehaving OLT, per PDU kind; a key the scenario
    lacks means no answer to that kind at all (the client times out).

    GETBULK, the first key present of:
      "walk_error": [status, index]       the request's NULLs echoed back
                                          with that error-status;
      "walk_bare_error": [status, index]  that error-status and no binding
                                          (the form of a tooBig answer);
      "walk_endless": "<root>"            endless, values "arc";
      "walk_table": [bindings]            the bindings that follow the
                                          requested OID, in OID order, as
                                          many as max-repetitions asks, then
                                          endOfMibView: an OLT whose every
                                          column walks, as snmpsim's does;
      "walk": [bindings]                  these bindings and one endOfMibView
                                          named as the last of them (as the
                                          request's OID if there is none), so
                                          a walk ends after one page.
    GET, the first key present of:
      "get_error", "get_bare_error"       as for GETBULK;
      "table": {"<oid>": [kind, value]}   each requested OID answered from
                                          this table, noSuchInstance for an
                                          OID it lacks: an OLT that answers a
                                          whole capture;
      "get": [bindings]                   exactly these bindings, whatever
                                          was asked.
    Any other PDU gets no answer. With "get_repeat_id_zero" true, each GET
    is first sent the bindings of the answer to the GET before it again, with
    ID 0 (an answer to an earlier request that a client must not take).
    """
    if request.kind == "GetRequest" and scenario.get("get_repeat_id_zero"):
        plain = dict(scenario, get_repeat_id_zero=False)
        out = olt(request, plain, memory)
        earlier = memory.get("last get")
        memory["last get"] = out[0] if out else None
        if earlier is None:
            return out
        msg, _ = decoder.decode(earlier, asn1Spec=P.Message())
        binds = P.apiPDU.getVarBinds(P.apiMessage.getPDU(msg))
        return [request.reply(binds, request_id=0)] + out
    if request.kind == "GetBulkRequest":
        if "walk_error" in scenario:
            return [request.each(P.Null(""), scenario["walk_error"])]
        if "walk_bare_error" in scenario:
            return [request.reply([], error=scenario["walk_bare_error"])]
        if "walk_endless" in scenario:
            return endless(request, {"root": scenario["walk_endless"], "values": "arc"}, memory)
        if "walk_table" in scenario:
            count = request.max_repetitions()
            rows = sorted(request.bindings(scenario["walk_table"]), key=lambda b: b[0])
            rows = rows_after(request.requested[0], rows, count)
            if len(rows) < count:
                rows.append((rows[-1][0] if rows else request.requested[0], rfc1905.endOfMibView))
            return [request.reply(rows)]
        if "walk" not in scenario:
            return []
        binds = request.bindings(scenario["walk"])
        last = binds[-1][0] if binds else request.requested[0]
        return [request.reply(binds + [(last, rfc1905.endOfMibView)])]
    if request.kind == "GetRequest":
        if "get_error" in scenario:
            return [request.each(P.Null(""), scenario["get_error"])]
        if "get_bare_error" in scenario:
            return [request.reply([], error=scenario["get_bare_error"])]
        if "table" in scenario:
            table = scenario["table"]
            names = [".".join(str(arc) for arc in o) for o in request.requested]
            return [request.reply(request.bindings(
                [[name] + table.get(name, ["noSuchInstance", None]) for name in names]))]
        if "get" not in scenario:
            return []
        return [request.reply(request.bindings(scenario["get"]))]
    return []


# --- table cells for a window of GETs in flight --------------------------------


def cell_value(name):
    """The INTEGER of a table cell: 1000000 times its column's last arc plus
    its row (the last arc), so an answer filed under another request shows."""
    return 1000000 * name[-2] + name[-1]


def window_cells(request, scenario, memory):
    """Answers each request ID once, with the cell_value of every requested
    OID, "delays_ms"[n % len] milliseconds after the copy that is answered
    came in, n the number of request IDs seen before this one (later copies
    get nothing). Request "lose" is answered at its second copy, not its
    first; request "error_at" gets its NULLs echoed with "status" and
    "index". With "stale", each answer is followed, half its delay later, by
    the answers sent before this request came in that were not re-sent yet,
    again with their own request IDs but every value negated: answers to
    earlier requests that a client must drop."""
    ids = memory.setdefault("ids", {})  # request ID -> [n, copies seen]
    seen = ids.setdefault(request.request_id, [len(ids), 0])
    seen[1] += 1
    n = seen[0]
    if seen[1] != (2 if n == scenario.get("lose") else 1):
        return []
    delays = scenario["delays_ms"]
    delay = delays[n % len(delays)] / 1000.0
    if n == scenario.get("error_at"):
        answer = request.each(P.Null(""), error_of(scenario))
    else:
        answer = request.reply([(o, P.Integer(cell_value(o))) for o in request.requested])
    out = [Later(delay, answer)]
    if scenario.get("stale"):
        now = time.monotonic()
        sent = memory.setdefault("sent", [])  # (when answered, request), not re-sent yet
        out += [Later(delay / 2, old.reply([(o, P.Integer(-cell_value(o)))
                                            for o in old.requested]))
                for when, old in sent if when <= now]
        sent[:] = [(when, old) for when, old in sent if when > now]
        sent.append((now + delay, request))
    return out


REPLIES = {f.__name__: f for f in (
    none, fixed, each, echo, mangled, not_response, earlier_id_zero, table_walk, pages,
    endless, wrong_id, garbage, burst, flood, deaf, late, odd_values, olt,
    window_cells)}
