#!/usr/bin/env python3
"""Reads a recording on its own, the way its file formats say, and compares
what torvane-export wrote with it.

  export_check.py csv CONFIG OUT FIRST LAST [CHANNELS]
      OUT is the CSV; FIRST..LAST the record numbers its rows must have.
  export_check.py stats CONFIG OUT FIRST LAST [CHANNELS]
      OUT is the --stats table; the statistics are computed exactly with
      fractions and must agree to 12 significant digits.

  export_check.py refcsv CONFIG OUT FIRST LAST REFCONFIG OFFSET
  export_check.py refstats CONFIG OUT FIRST LAST REFCONFIG OFFSET
      The same with a reference paired by number and moved by OFFSET: the
      CSV's reference columns after the run's (the reference's field in
      force at each record's time: its last record at or before it, none
      before its first or after its last), and the table's rows of the
      reference and of the difference under each channel's.

CHANNELS is "1,3" (default all). Prints what differs; exit code 1 then."""

import csv
import decimal
import os
import re
import sys
from fractions import Fraction

REAL_MAX = Fraction(1.7014118346046923e38)
NUMBER = re.compile(r'^[+-]?(?=[0-9.]*[0-9])[0-9]*\.?[0-9]*([eE][+-]?[0-9]+)?$')

def text_lines(data):
    """Lines end at CR (an LF after it belongs to it) or LF; 26 ends all."""
    data = data.split(b'\x1a')[0]
    lines = re.split(b'\r\n|\r|\n', data)
    if lines and lines[-1] == b'':
        lines.pop()
    return lines

def tab_fields(line):
    return [f for f in line.split(b'\t') if f]

def number(text):
    """The value a stripped field is written as, or None."""
    if not NUMBER.match(text):
        return None
    m = re.search(r'[eE]([+-]?)([0-9]+)$', text)
    if m and int(m.group(2)) > 63:
        return None
    value = Fraction(text)
    if abs(value) > REAL_MAX:
        return None
    return value

class Channel:
    pass

def load(config):
    folder = os.path.dirname(config)
    with open(config, 'rb') as f:
        lines = text_lines(f.read())
    head = tab_fields(lines[1])
    htitle, hunit = head[0][:8], head[1][:8]
    period = float(head[2].decode())
    channels = []
    for line in lines[2:]:
        fields = tab_fields(line) + [b''] * 5
        name, _, order = fields[0].partition(b'/')
        # A drive names the folder of the configuration here; any case.
        base = name.decode().split('\\')[-1].split(':')[-1].lower()
        found = [f for f in os.listdir(folder) if f.lower() == base]
        if not name or not found:
            continue
        path = os.path.join(folder, found[0])
        c = Channel()
        c.title, c.unit = fields[1][:8], fields[2][:8]
        c.order = int(order) if order else 1
        with open(path, 'rb') as f:
            data = f.read()
        first = re.split(b'[\r\n\x1a]', data, 1)[0][:255]
        c.width = len(first)
        ends = data[len(first):len(first) + 2]
        c.size = c.width + (1 if ends[:1] == b'\n' else 2)
        c.records = len(data) // c.size
        # Columns start at 1 and at each separator right after a non-separator.
        starts = [i for i in range(len(first))
                  if i == 0 or (first[i:i + 1] in b' \t' and first[i - 1:i] not in b' \t')]
        if c.order <= len(starts):
            begin = starts[c.order - 1]
            end = starts[c.order] if c.order < len(starts) else len(first)
        else:
            begin = end = 0
        c.fields = []
        for k in range(c.records):
            line = data[k * c.size:k * c.size + c.width]
            c.fields.append(line[begin:end].replace(b' ', b'').replace(b'\t', b'').decode('latin-1'))
        channels.append(c)
    return htitle, hunit, period, channels

def cell(title, unit):
    t = title.decode('shift_jis')
    return t + (' [' + unit.decode('shift_jis') + ']' if unit else '')

def chosen(channels, channel_list):
    if not channel_list:
        return channels
    return [channels[int(n) - 1] for n in channel_list.split(',')]

def check_csv(config, out, first, last, channel_list):
    htitle, hunit, period, channels = load(config)
    channels = chosen(channels, channel_list)
    with open(out, newline='', encoding='utf-8') as f:
        rows = list(csv.reader(f))
    errors = []
    header = [cell(htitle, hunit)] + [cell(c.title, c.unit) for c in channels]
    if rows[0] != header:
        errors.append('header %r, not %r' % (rows[0], header))
    if len(rows) - 1 != last - first + 1:
        errors.append('%d rows, not %d' % (len(rows) - 1, last - first + 1))
    for k, row in zip(range(first, last + 1), rows[1:]):
        # The time is k x the period as written, in decimal: 3 x 0.1 is 0.3.
        if decimal.Decimal(row[0]) != k * decimal.Decimal(repr(period)):
            errors.append('row %d: time %s' % (k, row[0]))
        for c, got in zip(channels, row[1:]):
            want = c.fields[k] if k < c.records and number(c.fields[k]) is not None else ''
            if got != want:
                errors.append('row %d: %r, not %r' % (k, got, want))
        if len(row) != len(channels) + 1:
            errors.append('row %d: %d cells' % (k, len(row)))
    return errors

def near(got, want):
    if want == 0:
        return abs(got) < 1e-300
    return abs(Fraction(got) - want) <= abs(want) * Fraction(1, 10**12)

def sqrt(x):
    decimal.getcontext().prec = 50
    return Fraction((decimal.Decimal(x.numerator) / decimal.Decimal(x.denominator)).sqrt())

def check_stats(config, out, first, last, channel_list):
    htitle, hunit, period, channels = load(config)
    numbers = [int(n) for n in channel_list.split(',')] if channel_list else list(range(1, len(channels) + 1))
    with open(out, encoding='utf-8') as f:
        table = [re.split(r'\s{2,}', line.strip()) for line in f if line.strip()]
    errors = []
    if table[0][:4] != ['CH', 'CHANNEL', 'RECORDS', 'NOT NUMBERS'] or len(table) != len(numbers) + 1:
        return ['table %r' % table]
    for n, row in zip(numbers, table[1:]):
        c = channels[n - 1]
        held = range(max(first, 0), min(last, c.records - 1) + 1)
        values = [(k, number(c.fields[k])) for k in held]
        values = [(k, v) for k, v in values if v is not None]
        want = [str(n), cell(c.title, c.unit), str(len(held)), str(len(held) - len(values))]
        if row[:4] != want:
            errors.append('CH%d: %r, not %r' % (n, row[:4], want))
        if not values:
            if row[4:] != ['-'] * 8:
                errors.append('CH%d: %r' % (n, row[4:]))
            continue
        errors += check_figures('CH%d' % n, row, values, lambda k: k * period)
    return errors

def check_figures(name, row, values, time_of):
    """The figures of a table row against those of (record, value) pairs."""
    errors = []
    low = min(values, key=lambda kv: (kv[1], kv[0]))
    high = min(values, key=lambda kv: (-kv[1], kv[0]))
    count = len(values)
    mean = sum(v for _, v in values) / count
    square = sum(v * v for _, v in values) / count
    variance = sum((v - mean) ** 2 for _, v in values) / count
    got = [float(x) for x in row[4:]]
    exact = [(float(low[1]), 'minimum'), (time_of(low[0]), 'its time'), (float(high[1]), 'maximum'),
             (time_of(high[0]), 'its time')]
    for (w, what), g in zip(exact, got):
        if g != w:
            errors.append('%s: %s %r, not %r' % (name, what, g, w))
    for w, g, what in [(mean, got[4], 'mean'), (sqrt(square), got[5], 'RMS'),
                       (sqrt(variance), got[6], 'deviation'), (high[1] - low[1], got[7], 'peak to peak')]:
        if not near(g, w):
            errors.append('%s: %s %r, not %s' % (name, what, g, float(w)))
    return errors

class Reference:
    """A reference paired by number, its records at j x period + offset."""
    def __init__(self, config, offset):
        _, _, period, self.channels = load(config)
        self.period = decimal.Decimal(repr(period))
        self.offset = decimal.Decimal(offset)
        self.records = max(c.records for c in self.channels)

    def time(self, j):
        return j * self.period + self.offset

    def in_force(self, t):
        """The last record at or before t; None before the first or after the last."""
        if t < self.offset or t > self.time(self.records - 1):
            return None
        return int((t - self.offset) // self.period)

    def within(self, t0, t1):
        return [j for j in range(self.records) if t0 <= self.time(j) <= t1]

def field_number(c, k):
    return number(c.fields[k]) if 0 <= k < c.records else None

def check_refcsv(config, out, first, last, refconfig, offset):
    htitle, hunit, period, channels = load(config)
    ref = Reference(refconfig, offset)
    pairs = list(zip(channels, ref.channels))
    with open(out, newline='', encoding='utf-8') as f:
        rows = list(csv.reader(f))
    errors = []
    header = [cell(r.title, r.unit) + ' (ref)' for _, r in pairs]
    if rows[0][len(channels) + 1:] != header:
        errors.append('header %r, not ... %r' % (rows[0], header))
    step = decimal.Decimal(repr(period))
    for k, row in zip(range(first, last + 1), rows[1:]):
        j = ref.in_force(k * step)
        for (_, r), got in zip(pairs, row[len(channels) + 1:]):
            want = r.fields[j] if j is not None and field_number(r, j) is not None else ''
            if got != want:
                errors.append('row %d: reference %r, not %r (record %s)' % (k, got, want, j))
        if len(row) != len(channels) + len(pairs) + 1:
            errors.append('row %d: %d cells' % (k, len(row)))
    return errors

def check_refstats(config, out, first, last, refconfig, offset):
    htitle, hunit, period, channels = load(config)
    ref = Reference(refconfig, offset)
    step = decimal.Decimal(repr(period))
    with open(out, encoding='utf-8') as f:
        table = [re.split(r'\s{2,}', line.strip()) for line in f if line.strip()]
    errors = []
    pairs = list(zip(channels, ref.channels))
    if len(table) != 1 + len(channels) + 2 * len(pairs):
        return ['table %r' % table]
    rows = iter(table[1:])
    for n, c in enumerate(channels, 1):
        next(rows)
        if n > len(pairs):
            continue
        r = ref.channels[n - 1]
        held = range(max(first, 0), min(last, c.records - 1) + 1)
        # The reference's own records over the same times.
        mine = ref.within(held[0] * step, held[-1] * step) if held else []
        mine = [j for j in mine if j < r.records]
        values = [(j, field_number(r, j)) for j in mine]
        values = [(j, v) for j, v in values if v is not None]
        row = next(rows)
        want = [str(n), cell(r.title, r.unit) + ' (ref)', str(len(mine)), str(len(mine) - len(values))]
        if row[:4] != want:
            errors.append('CH%d ref: %r, not %r' % (n, row[:4], want))
        elif values:
            errors += check_figures('CH%d ref' % n, row, values, lambda j: float(ref.time(j)))
        # Run minus reference at each of the run's records.
        values = []
        for k in held:
            a, j = field_number(c, k), ref.in_force(k * step)
            b = field_number(r, j) if j is not None else None
            if a is not None and b is not None:
                values.append((k, a - b))
        row = next(rows)
        want = [str(n), cell(c.title, c.unit) + ' (run - ref)', str(len(held)), str(len(held) - len(values))]
        if row[:4] != want:
            errors.append('CH%d difference: %r, not %r' % (n, row[:4], want))
        elif values:
            errors += check_figures('CH%d difference' % n, row, values, lambda k: k * period)
        elif row[4:] != ['-'] * 8:
            errors.append('CH%d difference: %r' % (n, row[4:]))
    return errors

def main():
    what, config, out, first, last = sys.argv[1:6]
    if what.startswith('ref'):
        check = check_refcsv if what == 'refcsv' else check_refstats
        errors = check(config, out, int(first), int(last), sys.argv[6], sys.argv[7])
    else:
        channel_list = sys.argv[6] if len(sys.argv) > 6 else ''
        check = check_csv if what == 'csv' else check_stats
        errors = check(config, out, int(first), int(last), channel_list)
    for e in errors[:20]:
        print(e)
    return 1 if errors else 0

if __name__ == '__main__':
    sys.exit(main())
