#!/usr/bin/python3
"""A simulated FiberHome OLT for snmpsim, and the reports the sensor owes it:
the online reports (ONLINE ONUs per PON and per slot), the state reports
(ONUs per state, and per PON or slot those down and those with a fibre cut)
and the signal reports (the weakest receive power per PON and per slot).

The OLT is described by a small JSON document (or the same dict when this file
is imported as a module):

    {
      "onus": [
        {"slot": 1, "pon": 3, "onu": 1, "status": 1},
        {"slot": 1, "pon": 3, "onu": 2, "status": 3, "row": 4294967295,
         "type": 862, "mac": "00:0a:fe:00:00:80", "password": "00 61 00 62 00"},
        {"slot": 2, "pon": 1, "onu": 1, "status": null},
        {"slot": 2, "pon": 1, "onu": 2, "status_raw": "66|1"},
        {"slot": 2, "pon": 1, "onu": 3, "rx_power": -1925},
        {"slot": 2, "pon": 1, "onu": 4, "rx_power_raw": "4|-19.25"}
      ],
      "grid": {"slots": [1, 2], "pons": 16, "onus_per_pon": 128,
               "status_cycle": [0, 1, 2, 3, 4]}
    }

ONU keys (only slot, pon and onu are required):
  slot, pon, onu  position: slot 0-127, PON 0-63, ONU number 0-2047
  status          status code (INTEGER, any 32-bit value; default 1), or null:
                  the status row is missing and the agent answers noSuchInstance
  status_raw      the status row as "TAG|VALUE" in snmprec form, e.g. "66|1"
                  (a Gauge32) or "4|ONLINE"; replaces status
  rx_power        receive power in hundredths of a dBm (INTEGER, any 32-bit
                  value), or null (default): no row, the agent answers
                  noSuchInstance, as an OLT without optical statistics does
  rx_power_raw    the receive-power row as "TAG|VALUE"; replaces rx_power
  row             row index in the authorisation table, 0 to 2^32-1 (or the
                  negative form of the upper half); default: the ONU's place
                  in the description, counted from 1
  type            ONU type code (default 268)
  mac, password   octets as hex digits, separators " " ":" "-" allowed
                  (default: a MAC made from the position, password "fh<row>")

"grid" adds, after the listed ONUs, every ONU of the given slots, PONs and
ONU numbers, slot by slot, PON by PON; "pons" and "onus_per_pon" are a count
(numbers from 1) or a list of numbers. Its ONUs take their status codes from
"status_cycle" in turn (default [1]), their receive power from
"rx_power_cycle" in turn (default [null]), and may share "type". Two ONUs at one
position are two rows of the authorisation table with one status row and one
receive-power row, so they must agree on both. "extra" lists further rows of the agent as
"OID|TAG|VALUE" lines in snmprec form (e.g. status rows of ONUs that are not
authorised).

"health" adds the health tables: line cards, management (switch) cards, PON
ports and the shelf temperature. Without it the agent serves none of them.

    "health": {
      "grid": {"slots": 16, "pons": 16, "onus_per_pon": 64,
               "management_slots": [9, 10]},
      "line_cards": [{"slot": 5, "status": 0}],
      "management_cards": [{"slot": 9, "cpu": 8500}],
      "pons": [{"slot": 11, "pon": 3, "link": 0}],
      "temperature": 41,
      "missing": ["management_cards"]
    }

"grid" makes a healthy OLT: a GC8B line card (type 527, status 1) in each of
its slots with "pons" PON ports each (enabled, link up, "onus_per_pon"
authorised ONUs), an HSWA management card (type 355) in each management slot.
The lists then add rows or change those of the grid, by slot (cards) or by
slot and PON (ports); a key set to null leaves that cell out of the table.
Card keys: slot, type, status (line cards only), cpu and memory (hundredths of
a per cent); port keys: slot, pon, enabled, link, onus, description (default
"PON <slot>/<pon>"). "temperature" is degrees Celsius (default 41), null for
none; "missing" names tables the agent does not serve at all (line_cards,
management_cards, pons, temperature).

Command line (run with /usr/bin/python3):
  simolt.py snmprec DESC --data-dir DIR [--community NAME]
      writes DIR/NAME.snmprec (NAME defaults to "public")
  simolt.py expect DESC --address ADDR [--out-dir DIR] [--signal | --health]
      writes the report files that a capture run of ADDR must leave, or
      prints them as a JSON object {file name: document} without --out-dir;
      with --signal, those of a signal capture; with --health, the health
      report
DESC is a file name, "-" for standard input, or the JSON text itself.
"""

import argparse
import json
import os
import sys

AUTH_COLUMN = "1.3.6.1.4.1.5875.800.3.1.4.1."
STATUS_COLUMN = "1.3.6.1.4.1.5875.800.3.10.1.1.11."
RX_POWER_COLUMN = "1.3.6.1.4.1.5875.800.3.9.3.3.1.6."
ONLINE = 1

# A few rows of the system group, as any agent has; they also give snmpsim's
# readiness probe something to find on an OLT without ONUs.
SYSTEM_ROWS = [
    ("1.3.6.1.2.1.1.1.0", "4", "FiberHome AN5516-06 (simulated)"),
    ("1.3.6.1.2.1.1.2.0", "6", "1.3.6.1.4.1.5875.800.1001.8"),
    ("1.3.6.1.2.1.1.3.0", "67", "123456"),
    ("1.3.6.1.2.1.1.5.0", "4", "simolt"),
]


class DescriptionError(ValueError):
    pass


def position_index(slot, pon, onu):
    """The ONU position index under which the status column holds an ONU."""
    return slot * 33554432 + pon * 524288 + onu * 256


def _hex_octets(text, what):
    digits = "".join(ch for ch in text if ch not in " :-")
    try:
        return bytes.fromhex(digits)
    except ValueError:
        raise DescriptionError("%s is not hex octets: %r" % (what, text)) from None


def _number_list(value, what):
    if isinstance(value, int):
        return list(range(1, value + 1))
    if isinstance(value, list) and all(isinstance(v, int) for v in value):
        return value
    raise DescriptionError("%s must be a count or a list of numbers" % what)


def _grid_onus(grid):
    slots = _number_list(grid.get("slots", [1]), "grid slots")
    pons = _number_list(grid.get("pons", 1), "grid pons")
    onus = _number_list(grid.get("onus_per_pon", 1), "grid onus_per_pon")
    cycle = grid.get("status_cycle", [ONLINE])
    powers = grid.get("rx_power_cycle", [None])
    if not cycle or not powers:
        raise DescriptionError("grid status_cycle or rx_power_cycle is empty")
    n = 0
    for slot in slots:
        for pon in pons:
            for onu in onus:
                item = {"slot": slot, "pon": pon, "onu": onu, "status": cycle[n % len(cycle)],
                        "rx_power": powers[n % len(powers)]}
                if "type" in grid:
                    item["type"] = grid["type"]
                n += 1
                yield item


class Onu:
    """One row of the authorisation table, normalised."""

    __slots__ = ("row", "slot", "pon", "onu", "type", "mac", "password", "status_line",
                 "power_line")

    @property
    def position(self):
        return position_index(self.slot, self.pon, self.onu)

    @property
    def status_code(self):
        """The INTEGER status code the agent returns, or None if it returns
        no INTEGER for this ONU."""
        if self.status_line is None:
            return None
        tag, value = self.status_line
        return int(value) if tag == "2" else None


def _raw_line(item, key):
    tag, sep, value = item[key].partition("|")
    if not sep or not tag:
        raise DescriptionError("%s must be TAG|VALUE: %r" % (key, item))
    return (tag, value)


def _integer_line(value, what, item):
    """The row of a 32-bit INTEGER (or its unsigned form), None for None."""
    if value is None:
        return None
    if isinstance(value, int) and -2**31 <= value < 2**32:
        return ("2", str(value - 2**32 if value >= 2**31 else value))
    raise DescriptionError("%s %r of %r is no 32-bit INTEGER" % (what, value, item))


def _in_range(item, key, low, high):
    value = item[key]
    if not isinstance(value, int) or not low <= value <= high:
        raise DescriptionError("%s %r of %r is outside %d..%d" % (key, value, item, low, high))
    return value


def load_description(desc):
    """Accepts a dict, a JSON text or a file name; returns the dict."""
    if isinstance(desc, dict):
        return desc
    if desc == "-":
        return json.load(sys.stdin)
    if desc.lstrip().startswith("{"):
        return json.loads(desc)
    with open(desc, encoding="utf-8") as f:
        return json.load(f)


def onus_of(desc):
    """The rows of the authorisation table in description order."""
    desc = load_description(desc)
    unknown = set(desc) - {"onus", "grid", "extra", "health"}
    if unknown:
        raise DescriptionError("unknown keys %s" % sorted(unknown))
    items = list(desc.get("onus", []))
    if "grid" in desc:
        items.extend(_grid_onus(desc["grid"]))

    result = []
    rows_seen = set()
    for place, item in enumerate(items, start=1):
        for key in ("slot", "pon", "onu"):
            if key not in item:
                raise DescriptionError("ONU without %s: %r" % (key, item))
        o = Onu()
        o.slot = _in_range(item, "slot", 0, 127)
        o.pon = _in_range(item, "pon", 0, 63)
        o.onu = _in_range(item, "onu", 0, 2047)
        row = item.get("row", place)
        if not isinstance(row, int) or not -2**31 <= row < 2**32:
            raise DescriptionError("row %r of %r is not a 32-bit number" % (row, item))
        o.row = row % 2**32
        if o.row in rows_seen:
            raise DescriptionError("row %d is used twice" % o.row)
        rows_seen.add(o.row)
        o.type = item.get("type", 268)
        if not isinstance(o.type, int) or not -2**31 <= o.type < 2**31:
            raise DescriptionError("type %r of %r is not a 32-bit INTEGER" % (o.type, item))
        if "mac" in item:
            o.mac = _hex_octets(item["mac"], "mac")
        else:
            o.mac = bytes([0x00, 0x0A, o.slot, o.pon, o.onu >> 8, o.onu & 0xFF])
        if "password" in item:
            o.password = _hex_octets(item["password"], "password")
        else:
            o.password = b"fh%d" % o.row
        if "status_raw" in item:
            o.status_line = _raw_line(item, "status_raw")
        else:
            o.status_line = _integer_line(item.get("status", ONLINE), "status", item)
        if "rx_power_raw" in item:
            o.power_line = _raw_line(item, "rx_power_raw")
        else:
            o.power_line = _integer_line(item.get("rx_power"), "rx_power", item)
        result.append(o)
    return result


def _oid_key(line):
    return tuple(int(arc) for arc in line.split("|", 1)[0].split("."))


def snmprec_lines(desc):
    """The lines of the data file, sorted by OID arc by arc."""
    onus = onus_of(desc)
    lines = ["%s|%s|%s" % row for row in SYSTEM_ROWS]
    for line in load_description(desc).get("extra", []):
        if line.count("|") < 2:
            raise DescriptionError("extra row is not OID|TAG|VALUE: %r" % line)
        lines.append(line)
    lines.extend(health_lines(desc))
    status_of_position = {}
    for o in onus:
        r = o.row
        signed_row = r - 2**32 if r >= 2**31 else r
        lines.append("%s1.%d|2|%d" % (AUTH_COLUMN, r, signed_row))
        lines.append("%s2.%d|2|%d" % (AUTH_COLUMN, r, o.slot))
        lines.append("%s3.%d|2|%d" % (AUTH_COLUMN, r, o.pon))
        lines.append("%s4.%d|2|%d" % (AUTH_COLUMN, r, o.onu))
        lines.append("%s5.%d|2|%d" % (AUTH_COLUMN, r, o.type))
        lines.append("%s6.%d|4x|%s" % (AUTH_COLUMN, r, o.mac.hex()))
        lines.append("%s7.%d|4x|%s" % (AUTH_COLUMN, r, o.password.hex()))
        p = o.position
        rows = (o.status_line, o.power_line)
        if p in status_of_position:
            if status_of_position[p] != rows:
                raise DescriptionError(
                    "ONUs at slot %d PON %d ONU %d disagree on the status or the receive power"
                    % (o.slot, o.pon, o.onu))
            continue
        status_of_position[p] = rows
        if o.status_line is not None:
            lines.append("%s%d|%s|%s" % (STATUS_COLUMN, p, *o.status_line))
        if o.power_line is not None:
            lines.append("%s%d|%s|%s" % (RX_POWER_COLUMN, p, *o.power_line))
    keyed = sorted((_oid_key(line), line) for line in lines)
    for (a, line), (b, _) in zip(keyed, keyed[1:]):
        if a == b:
            raise DescriptionError("two rows for one OID: %r" % line)
    return [line for _, line in keyed]


def write_snmprec(desc, data_dir, community="public"):
    """Writes DATA_DIR/<community>.snmprec; returns its path."""
    os.makedirs(data_dir, exist_ok=True)
    path = os.path.join(data_dir, community + ".snmprec")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(snmprec_lines(desc)))
        f.write("\n")
    return path


# --- the reports a capture run must write -----------------------------------

XML_HEAD = '<?xml version="1.0"?><prtg>'
XML_TAIL = "</prtg>"


def _channel(name, value, limits=""):
    return ("<result><channel>%s</channel><value>%d</value>"
            "<unit>Custom</unit><customUnit>ONUs</customUnit>%s</result>" % (name, value, limits))


# The history's channels of the state documents come with PRTG limits: the
# recent fibre cuts a warning from 4 ONUs, an error from 16; the dropped ONUs
# a warning from 8, an error from 16. The raw per-PON and per-slot counts
# have none.
FIBER_CUT_LIMITS = ("<LimitMode>1</LimitMode><LimitMaxWarning>3</LimitMaxWarning>"
                    "<LimitMaxError>15</LimitMaxError>")
DROPPED_LIMITS = ("<LimitMode>1</LimitMode><LimitMaxWarning>7</LimitMaxWarning>"
                  "<LimitMaxError>15</LimitMaxError>")


def counted_onus(desc):
    """The rows of the authorisation table a capture counts, in walk (row)
    order: those whose slot, PON and ONU number the position index holds
    (1-127, 1-63, 1-2047), and of the rows of one position the first."""
    seen = set()
    counted = []
    for o in sorted(onus_of(desc), key=lambda o: o.row):
        if not (1 <= o.slot <= 127 and 1 <= o.pon <= 63 and 1 <= o.onu <= 2047):
            continue
        if o.position not in seen:
            seen.add(o.position)
            counted.append(o)
    return counted


def left_out_notes(desc):
    """The log lines of a capture for the rows counted_onus leaves out for
    their place (a repeated position gives none)."""
    notes = []
    for n, o in enumerate(sorted(onus_of(desc), key=lambda o: o.row), start=1):
        if 1 <= o.slot <= 127 and 1 <= o.pon <= 63 and 1 <= o.onu <= 2047:
            continue
        mac = ", MAC " + ":".join("%02x" % b for b in o.mac[:7]) if o.mac else ""
        notes.append("Autorização da ONU slot %d, PON %d, ONU %d (linha %d da lista%s) fora do "
                     "índice de posição (slot 1 a 127, PON 1 a 63, ONU 1 a 2047): deixada fora "
                     "das contagens" % (o.slot, o.pon, o.onu, n, mac))
    return notes


def online_counts(desc):
    """{slot: {pon: ONLINE count}} over the status records a capture reads:
    one per counted authorisation row (counted_onus) whose status row holds
    an INTEGER; slot and PON come from the position.
    A row whose status comes back without an INTEGER (a missing status row
    answers noSuchInstance) is filed as a record that is not ONLINE: its PON
    and slot get their channels all the same."""
    counts = {}
    for o in counted_onus(desc):
        code = o.status_code
        p = o.position
        slot, pon = p >> 25, (p >> 19) & 0x3F
        pons = counts.setdefault(slot, {})
        pons[pon] = pons.get(pon, 0) + (1 if code == ONLINE else 0)
    return counts


# The state reports: ONUs by state, named by their status code; any other
# code, and a status that is no INTEGER, is "Unknown".
STATES = ("Online", "Fiber cut", "Power cut", "Offline", "Unknown")
STATE_OF_CODE = {1: "Online", 0: "Fiber cut", 2: "Power cut", 3: "Offline"}
# PRTG takes 50 channels: the eight state channels and two per PON or slot
# leave room for 21 of them; the three signal channels and two per PON or
# slot for 22.
STATES_LISTED_AT_MOST = 21
LISTED_AT_MOST = 22
# The <text> of every state document of a first capture.
HISTORY_STARTS = "O histórico de ONUs começa com esta captura"


def state_tallies(desc):
    """{slot: {pon: {state: ONUs}}} over the same status records as
    online_counts: one per counted authorisation row, slot and PON from the
    position."""
    tallies = {}
    for o in counted_onus(desc):
        p = o.position
        slot, pon = p >> 25, (p >> 19) & 0x3F
        tally = tallies.setdefault(slot, {}).setdefault(pon, dict.fromkeys(STATES, 0))
        tally[STATE_OF_CODE.get(o.status_code, "Unknown")] += 1
    return tallies


def _state_document(groups, label, plural, history_text):
    """The state document over `groups`, {number: {state: ONUs}}: the PONs of
    a slot (label "Pon") or the slots of the OLT (label "Slot"), as a capture
    whose history has nothing to count writes it, with `history_text` first
    in its <text>."""
    sums = {state: sum(g[state] for g in groups.values()) for state in STATES}
    doc = XML_HEAD + _channel("Total", sum(sums.values()))
    doc += "".join(_channel(state, sums[state]) for state in STATES)
    doc += _channel("Recent fiber cut", 0, FIBER_CUT_LIMITS) + _channel("Dropped", 0, DROPPED_LIMITS)
    numbers = sorted(groups)
    for n in numbers[:STATES_LISTED_AT_MOST]:
        g = groups[n]
        doc += _channel("%s %02d down" % (label, n), sum(g.values()) - g["Online"])
        doc += _channel("%s %02d fiber cut" % (label, n), g["Fiber cut"])
    text = [history_text] if history_text else []
    if len(numbers) > STATES_LISTED_AT_MOST:
        text.append("Só os primeiros %d de %d %s estão listados"
                    % (STATES_LISTED_AT_MOST, len(numbers), plural))
    if text:
        doc += "<text>%s</text>" % "; ".join(text)
    return doc + XML_TAIL


def status_slot_file_name(address, slot):
    return "olt_%s_status_slot_%d.xml" % (address, slot)


def status_olt_file_name(address):
    return "olt_%s_status.xml" % address


def expected_state_reports(desc, address, history_text=""):
    """{file name: document} for the state report files a capture run writes:
    one per slot that holds an ONU, and the per-OLT one."""
    tallies = state_tallies(desc)
    files = {}
    per_slot = {}
    for slot in sorted(tallies):
        files[status_slot_file_name(address, slot)] = _state_document(tallies[slot], "Pon", "PONs",
                                                                         history_text)
        per_slot[slot] = {state: sum(g[state] for g in tallies[slot].values())
                          for state in STATES}
    files[status_olt_file_name(address)] = _state_document(per_slot, "Slot", "slots", history_text)
    return files


def slot_file_name(address, slot):
    return "olt_%s_slot_%d.xml" % (address, slot)


def olt_file_name(address):
    return "olt_%s_online.xml" % address


def lock_file_name(address):
    return "olt_%s.xml" % address


def history_file_name(address):
    """The ONU history the captures keep."""
    return "olt_%s_history.txt" % address


def capture_file_name(address):
    """The outcome of the last capture: "started", "failed" or "completed"."""
    return "olt_%s_capture.txt" % address


def signal_capture_file_name(address):
    """The outcome of the last signal capture, in the same form."""
    return "olt_%s_signal_capture.txt" % address


def expected_reports(desc, address, history_text=HISTORY_STARTS):
    """{file name: document} for every report file a capture run of the
    described OLT writes: the online and the state reports, by default those
    of the first capture, whose state documents say that the ONU history
    starts (a later one with nothing to count passes "")."""
    files = expected_online_reports(desc, address)
    files.update(expected_state_reports(desc, address, history_text))
    return files


def expected_online_reports(desc, address):
    """{file name: document} for the online report files a capture run writes:
    one per slot that holds an ONU, and the per-OLT one."""
    counts = online_counts(desc)
    files = {}
    slot_channels = []
    olt_total = 0
    for slot in sorted(counts):
        pons = counts[slot]
        slot_total = sum(pons.values())
        pon_channels = "".join(_channel("Pon %02d" % pon, pons[pon]) for pon in sorted(pons))
        files[slot_file_name(address, slot)] = (
            XML_HEAD + _channel("Total", slot_total) + pon_channels + XML_TAIL)
        slot_channels.append(_channel("Slot %02d" % slot, slot_total))
        olt_total += slot_total
    files[olt_file_name(address)] = (
        XML_HEAD + _channel("Total", olt_total) + "".join(slot_channels) + XML_TAIL)
    return files


# --- the reports a signal capture must write ---------------------------------

# Readings the sensor takes as true, in hundredths of a dBm, and the level
# below which a reading counts as weak.
RX_POWER_RANGE = (-5000, 1000)
WEAK_BELOW = -2700


def signal_stamp_file_name(address):
    return "olt_%s_signal_stamp.xml" % address


def signal_slot_file_name(address, slot):
    return "olt_%s_signal_slot_%d.xml" % (address, slot)


def signal_olt_file_name(address):
    return "olt_%s_signal.xml" % address


def _rows_under(lines, column):
    """{index: (tag, value)} of the served rows of `column` (one arc below)."""
    rows = {}
    for line in lines:
        oid, tag, value = line.split("|", 2)
        if oid.startswith(column) and oid[len(column):].isdigit():
            rows[int(oid[len(column):])] = (tag, value)
    return rows


def signal_readings(desc):
    """What a signal capture finds: [(index, online, reading or None)] for
    every row of the status column the agent serves, in walk (index) order.
    An ONU is ONLINE when its status row is the INTEGER 1; only those are
    read, and a reading is an INTEGER row of the power column from -5000 to
    1000."""
    lines = snmprec_lines(desc)
    status = _rows_under(lines, STATUS_COLUMN)
    power = _rows_under(lines, RX_POWER_COLUMN)
    found = []
    for index in sorted(status):
        tag, value = status[index]
        online = tag == "2" and int(value) == ONLINE
        reading = None
        if online and index in power and power[index][0] == "2":
            v = int(power[index][1])
            if RX_POWER_RANGE[0] <= v <= RX_POWER_RANGE[1]:
                reading = v
        found.append((index, online, reading))
    return found


def dbm(hundredths):
    """A reading as the documents show it: two decimals, e.g. -19.25."""
    return "%s%d.%02d" % ("-" if hundredths < 0 else "", abs(hundredths) // 100,
                          abs(hundredths) % 100)


def _dbm_channel(name, hundredths):
    return ("<result><channel>%s</channel><value>%s</value><float>1</float>"
            "<unit>Custom</unit><customUnit>dBm</customUnit></result>" % (name, dbm(hundredths)))


def _escape_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def no_reading_document(where, online):
    """The error document of a slot (where "do slot 3 da OLT A") or an OLT
    (where "da OLT A") whose ONLINE ONUs, `online` of them, gave no reading.
    (Plain addresses only: this does not escape what log lines escape.)"""
    text = "Nenhuma ONU %s deu a potência óptica recebida" % where
    if online == 0:
        text += ": nenhuma está ONLINE"
    else:
        text += (" (ONUs ONLINE: %d); talvez seja preciso ativar as estatísticas ópticas na OLT"
                 % online)
    return ('<?xml version="1.0" encoding="UTF-8"?><prtg><error>1</error><text>%s</text></prtg>'
            % _escape_text(text))


# The most a document's <text> holds, as the sensor counts it once escaped:
# PRTG shows no more of a sensor's message.
MAX_TEXT = 2000
# Ends a list that leaves N entries out.
MORE = "e mais "
# Heads the readings below -27 dBm in a signal report's <text>.
WEAK_HEAD = "Abaixo de -27 dBm: "


def escaped_size(text):
    """The bytes `text` takes in a <text> element: "&" five, "<" and ">"
    four, a backslash two, every other UTF-8 byte one."""
    extra = {"&": 4, "<": 3, ">": 3, "\\": 1}
    return len(text.encode("utf-8")) + sum(extra.get(c, 0) for c in text)


def fitted_list(head, entries, room=MAX_TEXT):
    """`head` and the first entries joined by ", ", the most that fit in
    `room` with " e mais N" for the N left out; "" for no entry or when not
    even the head and the number fit."""
    if not entries:
        return ""
    # No list longer than the longest whose entries alone fit can fit.
    longest, size = 0, escaped_size(head)
    for entry in entries:
        size += (2 if longest else 0) + escaped_size(entry)
        if size > room:
            break
        longest += 1
    for listed in range(longest, -1, -1):
        left = len(entries) - listed
        text = head + ", ".join(entries[:listed])
        if left:
            text += (" " if listed else "") + MORE + str(left)
        if escaped_size(text) <= room:
            return text
    return ""


def onu_place(index):
    """"<slot>/<PON>:<ONU>" of a position index."""
    return "%d/%d:%d" % (index >> 25, (index >> 19) & 0x3F, (index >> 8) & 0x7FF)


def _signal_document(readings_of, label, plural):
    """The signal report over `readings_of`, {number: [(index, reading)]} of
    the PONs of a slot (label "Pon") or the slots of the OLT (label "Slot");
    groups without readings are left out. Its <text> names the readings below
    -27 dBm, weakest first, then by place, as many as fit."""
    every = [r for rs in readings_of.values() for _, r in rs]
    doc = XML_HEAD + _dbm_channel("Weakest", min(every))
    doc += _channel("Below -27 dBm", sum(1 for r in every if r < WEAK_BELOW))
    doc += _channel("Readings", len(every))
    numbers = sorted(n for n, rs in readings_of.items() if rs)
    for n in numbers[:LISTED_AT_MOST]:
        doc += _dbm_channel("%s %02d weakest" % (label, n), min(r for _, r in readings_of[n]))
        doc += _channel("%s %02d below -27 dBm" % (label, n),
                        sum(1 for _, r in readings_of[n] if r < WEAK_BELOW))
    note = ""
    if len(numbers) > LISTED_AT_MOST:
        note = "Só os primeiros %d de %d %s estão listados" % (LISTED_AT_MOST, len(numbers), plural)
    weak = sorted(((r, index >> 25, (index >> 19) & 0x3F, (index >> 8) & 0x7FF, index)
                   for rs in readings_of.values() for index, r in rs if r < WEAK_BELOW))
    entries = ["%s %s dBm" % (onu_place(index), dbm(r)) for r, _, _, _, index in weak]
    room = MAX_TEXT - (escaped_size(note) + 2 if note else 0)
    text = "; ".join(part for part in (fitted_list(WEAK_HEAD, entries, room), note) if part)
    if text:
        doc += "<text>%s</text>" % _escape_text(text)
    return doc + XML_TAIL


def expected_signal_reports(desc, address):
    """{file name: document} for the signal report files a signal capture
    writes: one per slot that holds an ONU of the status walk, and the per-OLT
    one; a slot or OLT without any reading gets the no-reading document."""
    slots = {}  # slot -> {pon: [(index, reading)]}
    online = {}
    for index, is_online, reading in signal_readings(desc):
        slot, pon = index >> 25, (index >> 19) & 0x3F
        pons = slots.setdefault(slot, {})
        online[slot] = online.get(slot, 0) + (1 if is_online else 0)
        if reading is not None:
            pons.setdefault(pon, []).append((index, reading))
    files = {}
    per_slot = {}
    olt = "da OLT %s" % address
    for slot in sorted(slots):
        if slots[slot]:
            files[signal_slot_file_name(address, slot)] = _signal_document(
                slots[slot], "Pon", "PONs")
            per_slot[slot] = [x for xs in slots[slot].values() for x in xs]
        else:
            files[signal_slot_file_name(address, slot)] = no_reading_document(
                "do slot %d %s" % (slot, olt), online[slot])
    files[signal_olt_file_name(address)] = (
        _signal_document(per_slot, "Slot", "slots") if per_slot
        else no_reading_document(olt, sum(online.values())))
    return files


# --- the health tables and the health report ---------------------------------

HEALTH_ROOT = "1.3.6.1.4.1.5875.800.3."
LINE_CARD_ENTRY = HEALTH_ROOT + "9.2.1.1."
MANAGEMENT_CARD_ENTRY = HEALTH_ROOT + "9.8.1.1."
PON_ENTRY = HEALTH_ROOT + "9.3.4.1."
TEMPERATURE_OID = HEALTH_ROOT + "9.4.5.0"
HEALTH_TABLES = ("line_cards", "management_cards", "pons", "temperature")
# Card type codes the simulated OLT uses, with their names.
GC8B = 527
HSWA = 355
SLOT_TYPE_NAMES = {0: "EMPTY", 527: "GC8B", 355: "HSWA", 514: "EC8B", 550: "GCOB"}

# The columns served, {key: column}; the line-card slot column (1) and the
# PON description column (3) are served too, as a real OLT's tables have more
# columns than the sensor reads.
LINE_CARD_COLUMNS = {"type": 2, "status": 5, "cpu": 8, "memory": 9}
MANAGEMENT_CARD_COLUMNS = {"type": 1, "cpu": 5, "memory": 6}
PON_COLUMNS = {"enabled": 4, "link": 5, "onus": 12}


def pon_index(slot, pon):
    """The index of a PON port row: the position index of ONU 0."""
    return position_index(slot, pon, 0)


def health_tables(desc):
    """{"line_cards": {slot: row}, "management_cards": {slot: row},
    "pons": {(slot, pon): row}, "temperature": degrees or None}, each table
    None when the agent does not serve it; rows are dicts of the cells."""
    health = load_description(desc).get("health")
    if health is None:
        return dict.fromkeys(HEALTH_TABLES)
    unknown = set(health) - {"grid", "missing", *HEALTH_TABLES}
    if unknown:
        raise DescriptionError("unknown health keys %s" % sorted(unknown))
    grid = health.get("grid", {})
    line, management, pons = {}, {}, {}
    slots = _number_list(grid.get("slots", []), "health grid slots")
    for slot in slots:
        line[slot] = {"slot": slot, "type": GC8B, "status": 1, "cpu": 400 + slot,
                      "memory": 3000 + slot}
        for pon in _number_list(grid.get("pons", 0), "health grid pons"):
            pons[(slot, pon)] = {"slot": slot, "pon": pon, "enabled": 1, "link": 1,
                                 "onus": grid.get("onus_per_pon", 32)}
    for slot in grid.get("management_slots", []):
        management[slot] = {"slot": slot, "type": HSWA, "cpu": 1500 + slot, "memory": 4000}
    for item in health.get("line_cards", []):
        line.setdefault(item["slot"], {"slot": item["slot"]}).update(item)
    for item in health.get("management_cards", []):
        management.setdefault(item["slot"], {"slot": item["slot"]}).update(item)
    for item in health.get("pons", []):
        key = (item["slot"], item["pon"])
        pons.setdefault(key, {"slot": item["slot"], "pon": item["pon"]}).update(item)
    tables = {"line_cards": line, "management_cards": management, "pons": pons,
              "temperature": health.get("temperature", 41)}
    for name in health.get("missing", []):
        if name not in HEALTH_TABLES:
            raise DescriptionError("no health table %r" % name)
        tables[name] = None
    return tables


def health_lines(desc):
    """The snmprec lines of the health tables."""
    tables = health_tables(desc)
    lines = []

    def cell(oid, value, what):
        line = _integer_line(value, what, oid)
        if line is not None:
            lines.append("%s|%s|%s" % (oid, *line))

    for slot, row in (tables["line_cards"] or {}).items():
        lines.append("%s1.%d|2|%d" % (LINE_CARD_ENTRY, slot, slot))
        for key, column in LINE_CARD_COLUMNS.items():
            cell("%s%d.%d" % (LINE_CARD_ENTRY, column, slot), row.get(key), key)
    for slot, row in (tables["management_cards"] or {}).items():
        for key, column in MANAGEMENT_CARD_COLUMNS.items():
            cell("%s%d.%d" % (MANAGEMENT_CARD_ENTRY, column, slot), row.get(key), key)
    for (slot, pon), row in (tables["pons"] or {}).items():
        index = pon_index(slot, pon)
        lines.append("%s3.%d|4|%s" % (PON_ENTRY, index,
                                      row.get("description", "PON %d/%d" % (slot, pon))))
        for key, column in PON_COLUMNS.items():
            cell("%s%d.%d" % (PON_ENTRY, column, index), row.get(key), key)
    if tables["temperature"] is not None:
        cell(TEMPERATURE_OID, tables["temperature"], "temperature")
    return lines


def health_file_name(address):
    return "olt_%s_health.xml" % address


def health_stamp_file_name(address):
    return "olt_%s_health_stamp.xml" % address


def health_capture_file_name(address):
    """The outcome of the last health capture, in the form of the others."""
    return "olt_%s_health_capture.txt" % address


def _hundredths(value):
    return dbm(value)


def _health_channel(name, value, unit, limits=""):
    return "<result><channel>%s</channel><value>%s</value>%s%s</result>" % (
        name, value, unit, limits)


COUNT = "<unit>Count</unit>"
ERROR_FROM_ONE = "<LimitMode>1</LimitMode><LimitMaxError>0</LimitMaxError>"
BUSY_LIMITS = "<LimitMode>1</LimitMode><LimitMaxWarning>80</LimitMaxWarning>"
TEMPERATURE_LIMITS = "<LimitMode>1</LimitMode><LimitMaxWarning>55</LimitMaxWarning>"


def _card_name(row):
    name = "Slot %02d" % row["slot"]
    if row.get("type") is None:
        return name
    return "%s %s" % (name, SLOT_TYPE_NAMES.get(row["type"], str(row["type"])))


def expected_health_report(desc, address):
    """{file name: document} of the health report a health capture writes."""
    tables = health_tables(desc)
    line = tables["line_cards"] or {}
    management = tables["management_cards"] or {}
    pons = tables["pons"] or {}
    temperature = tables["temperature"]
    # A table is offered when it serves any cell the sensor reads.
    line_offered = any(r.get(k) is not None for r in line.values() for k in LINE_CARD_COLUMNS)
    management_offered = any(r.get(k) is not None for r in management.values()
                             for k in MANAGEMENT_CARD_COLUMNS)
    pons_offered = any(r.get(k) is not None for r in pons.values() for k in PON_COLUMNS)
    cards_offered = line_offered or management_offered
    name = health_file_name(address)
    if not (cards_offered or pons_offered or temperature is not None):
        return {name: error_document(
            "A OLT %s não oferece nenhuma das tabelas de saúde (placas de linha, placas de "
            "gerência, portas PON, temperatura): pode não tê-las, ou sua comunidade pode não ter "
            "permissão para lê-las" % address)}

    def holds_card(r):
        # A type left out does not make a card disappear: only type 0 does.
        return r.get("type") != 0

    # A channel whose every input is left out is left out too.
    status_read = line_offered and any(r.get("status") is not None for r in line.values())
    link_read = pons_offered and any(r.get("link") is not None for r in pons.values())
    wrong = []
    not_normal = 0
    for slot in sorted(line):
        row = line[slot]
        if not status_read or not holds_card(row) or row.get("status") == 1:
            continue
        not_normal += 1
        status = row.get("status")
        wrong.append("%s: %s" % (_card_name(row), "estado ausente" if status is None else
                                 "comunicação interrompida" if status == 0 else
                                 "estado %d" % status))
    down = up = 0
    for key in sorted(pons, key=lambda k: pon_index(*k)):
        row = pons[key]
        if not link_read:
            break
        if row.get("link") == 1:
            up += 1
        elif (row.get("link") is not None and row.get("enabled") in (1, None)
              and row.get("onus") != 0):
            down += 1
            wrong.append("PON %d/%d fora do ar" % key + (
                "" if row.get("onus") is None else ", %d ONUs autorizadas" % row["onus"]))
    cards = [r for table in (line, management) for _, r in sorted(table.items())
             if holds_card(r)]

    def busiest(key):
        best = None
        for r in cards:
            if r.get(key) is not None and (best is None or r[key] > best[key]):
                best = r
        return best

    cpu, memory = busiest("cpu"), busiest("memory")
    if cpu is not None and cpu["cpu"] > 8000:
        wrong.append("%s: CPU %s %%" % (_card_name(cpu), _hundredths(cpu["cpu"])))
    if memory is not None and memory["memory"] > 8000:
        wrong.append("%s: memória %s %%" % (_card_name(memory), _hundredths(memory["memory"])))
    if temperature is not None and temperature > 55:
        wrong.append("Temperatura %d °C" % temperature)
    slots = {r["slot"] for r in cards}
    if wrong:
        text = "; ".join(wrong)
    else:
        summary = []
        if cards_offered and (status_read or not line_offered):
            summary.append("%d placas normais" % len(slots))
        if link_read:
            summary.append("%d PONs no ar" % up)
        if temperature is not None:
            summary.append("%d °C" % temperature)
        text = ", ".join(summary)
    items = [text] * bool(text)
    # Cells left out: a column with no cell in any row it counts, or each
    # row's cell (a line card's status is named above).
    cell_names = {"type": "tipo", "status": "estado", "cpu": "CPU", "memory": "memória",
                  "enabled": "habilitação", "link": "enlace", "onus": "ONUs autorizadas"}
    pon_rows = [pons[k] for k in sorted(pons, key=lambda k: pon_index(*k))]
    for offered, rows, keys, table, row_name in [
            (line_offered, [line[s] for s in sorted(line) if holds_card(line[s])],
             ["status", "type", "cpu", "memory"], "das placas de linha", _card_name),
            (management_offered,
             [management[s] for s in sorted(management) if holds_card(management[s])],
             ["type", "cpu", "memory"], "das placas de gerência", _card_name),
            (pons_offered, pon_rows, ["enabled", "link", "onus"], "das PONs",
             lambda r: "PON %d/%d" % (r["slot"], r["pon"]))]:
        if not offered or not rows:
            continue
        read = []
        for key in keys:
            if key == "status":
                if not status_read:
                    items.append("coluna estado das placas de linha sem leitura")
            elif any(r.get(key) is not None for r in rows):
                read.append(key)
            else:
                items.append("coluna %s %s sem leitura" % (cell_names[key], table))
        for r in rows:
            items.extend("%s: %s ausente" % (row_name(r), cell_names[k]) for k in read
                         if r.get(k) is None)
    gaps = [what for offered, what in [
        (line_offered, "a tabela de placas de linha"),
        (management_offered, "a tabela de placas de gerência"),
        (pons_offered, "a tabela de portas PON"), (temperature is not None, "a temperatura")]
        if not offered]
    text = "; ".join(items + ["esta OLT não oferece " + g for g in gaps])

    doc = XML_HEAD
    if temperature is not None:
        doc += _health_channel("Temperature", temperature, "<unit>Temperature</unit>",
                               TEMPERATURE_LIMITS)
    if status_read:
        doc += _health_channel("Cards not normal", not_normal, COUNT, ERROR_FROM_ONE)
    if link_read:
        doc += _health_channel("PONs down", down, COUNT, ERROR_FROM_ONE)
    percent = "<float>1</float><unit>Percent</unit>"
    if cpu is not None:
        doc += _health_channel("Busiest card CPU", _hundredths(cpu["cpu"]), percent, BUSY_LIMITS)
    if memory is not None:
        doc += _health_channel("Busiest card memory", _hundredths(memory["memory"]), percent,
                               BUSY_LIMITS)
    if cards_offered:
        doc += _health_channel("Cards", len(slots), COUNT)
    if link_read:
        doc += _health_channel("PONs up", up, COUNT)
    doc += "<text>%s</text>" % _escape_text(text)
    return {name: doc + XML_TAIL}


def error_document(text):
    """An error document of `text` (plain texts only: nothing escaped but the
    XML entities, no cut)."""
    return ('<?xml version="1.0" encoding="UTF-8"?><prtg><error>1</error><text>%s</text></prtg>'
            % _escape_text(text))


def main(argv=None):
    parser = argparse.ArgumentParser(description="Simulated FiberHome OLT for snmpsim.")
    sub = parser.add_subparsers(dest="command", required=True)
    rec = sub.add_parser("snmprec", help="write the snmpsim data file")
    rec.add_argument("desc")
    rec.add_argument("--data-dir", required=True)
    rec.add_argument("--community", default="public")
    exp = sub.add_parser("expect", help="the report files a capture run must write")
    exp.add_argument("desc")
    exp.add_argument("--address", required=True)
    exp.add_argument("--out-dir")
    kind = exp.add_mutually_exclusive_group()
    kind.add_argument("--signal", action="store_true")
    kind.add_argument("--health", action="store_true")
    args = parser.parse_args(argv)

    try:
        if args.command == "snmprec":
            print(write_snmprec(args.desc, args.data_dir, args.community))
        else:
            expect = (expected_signal_reports if args.signal
                      else expected_health_report if args.health else expected_reports)
            files = expect(args.desc, args.address)
            if args.out_dir is None:
                json.dump(files, sys.stdout, indent=1, sort_keys=True)
                sys.stdout.write("\n")
            else:
                os.makedirs(args.out_dir, exist_ok=True)
                for name, doc in files.items():
                    with open(os.path.join(args.out_dir, name), "w", encoding="utf-8",
                              newline="") as f:
                        f.write(doc)
    except (DescriptionError, OSError, json.JSONDecodeError) as e:
        print("simolt: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
