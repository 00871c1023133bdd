#!/usr/bin/env python3
"""Reads a recording on its own, the way its file formats say, and compares
what torvane-export wrote with it.

  export_check.py csv CONFIG OUT FIRST LAST [CHANNELS]
      OUT is the CSV; FIRST..LAST the record numbers its rows must have.
  export_check.py stats CONFIG OUT FIRST LAST [CHANNELS]
      OUT is the --stats table; the statistics are computed exactly with
      fractions and must agree to 12 significant digits.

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
        low = min(values, key=lambda kv: (kv[1], kv[0]))
        high = min(values, key=lambda kv: (-kv[1], kv[0]))
        count = len(values)
        mean = sum(v for _, v in values) / count
        square = sum(v * v for _, v in values) / count
        variance = sum((v - mean) ** 2 for _, v in values) / count
        got = [float(x) for x in row[4:]]
        exact = [(float(low[1]), 'minimum'), (low[0] * period, 'its time'), (float(high[1]), 'maximum'),
                 (high[0] * period, 'its time')]
        for (w, what), g in zip(exact, got):
            if g != w:
                errors.append('CH%d: %s %r, not %r' % (n, what, g, w))
        for w, g, what in [(mean, got[4], 'mean'), (sqrt(square), got[5], 'RMS'),
                           (sqrt(variance), got[6], 'deviation'), (high[1] - low[1], got[7], 'peak to peak')]:
            if not near(g, w):
                errors.append('CH%d: %s %r, not %s' % (n, what, g, float(w)))
    return errors

def main():
    what, config, out, first, last = sys.argv[1:6]
    channel_list = sys.argv[6] if len(sys.argv) > 6 else ''
    check = check_csv if what == 'csv' else check_stats
    errors = check(config, out, int(first), int(last), channel_list)
    for e in errors[:20]:
        print(e)
    return 1 if errors else 0

if __name__ == '__main__':
    sys.exit(main())
