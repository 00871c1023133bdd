#!/usr/bin/env python3
"""Compares torvane-export's CSV of a file of another format with the file
as its own writers' libraries read it: every channel's every value (a gap
for a value that is no number), and the time of each record from the period.
Usage: format_check.py SOURCE CSV PERIOD"""
import csv
import math
import os
import subprocess
import sys
import struct
import tempfile

import numpy as np


def hdf5_series(path):
    import h5py
    out = {}
    with h5py.File(path, 'r') as f:
        for name, d in f.items():
            if not isinstance(d, h5py.Dataset) or d.dtype.kind not in 'iuf' or d.ndim not in (1, 2):
                continue
            data = d[()]
            if data.ndim == 1:
                out[name] = data
            else:
                for k in range(data.shape[1]):
                    out['%s_%d' % (name, k + 1)] = data[:, k]
    return out


def mat_series(path):
    try:
        import scipy.io
        variables = scipy.io.loadmat(path)
    except NotImplementedError:  # 7.3: HDF5, each variable transposed
        import h5py
        with h5py.File(path, 'r') as f:
            variables = {n: np.asarray(d[()]).T for n, d in f.items() if isinstance(d, h5py.Dataset)}
    out = {}
    for name, v in variables.items():
        if name.startswith('__') or not isinstance(v, np.ndarray) or v.dtype.kind not in 'iufb' or v.size < 2:
            continue
        if v.dtype.kind == 'b':
            v = v.astype(np.uint8)
        if v.ndim == 1 or min(v.shape) == 1:
            out[name] = v.reshape(-1)
        else:
            for k in range(v.shape[1]):
                out['%s_%d' % (name, k + 1)] = v[:, k]
    return out


def sound_series(path):
    if path.endswith('.flac'):
        with tempfile.TemporaryDirectory() as d:
            wav = os.path.join(d, 'x.wav')
            subprocess.run(['flac', '-s', '-d', '-o', wav, path], check=True)
            return sound_series(wav)
    data = open(path, 'rb').read()
    at, fmt, frames = 12, None, b''
    while at + 8 <= len(data):  # the chunks, as RIFF lays them out
        tag, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], 'little')
        if tag == b'fmt ':
            fmt = struct.unpack('<HHIIHH', data[at + 8:at + 24])
        elif tag == b'data':
            frames = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    code, n, _, _, _, bits = fmt
    if code == 3:
        values = np.frombuffer(frames, dtype={32: '<f4', 64: '<f8'}[bits])
    elif bits == 24:
        values = np.array([int.from_bytes(frames[i:i + 3], 'little', signed=True)
                           for i in range(0, len(frames), 3)], dtype=np.int64)
    else:
        values = np.frombuffer(frames, dtype={8: np.uint8, 16: '<i2', 32: '<i4'}[bits]).astype(np.int64)
    values = values.reshape(-1, n)
    return {'ch%d' % (k + 1): values[:, k] for k in range(n)}


def same(text, value):
    if isinstance(value, (np.floating, float)) and not math.isfinite(float(value)):
        return text == ''
    if text == '':
        return False
    if isinstance(value, np.integer):
        return int(text) == int(value)
    if isinstance(value, np.float32):
        return np.float32(float(text)) == value
    return float(text) == float(value)


def main():
    source, table, period = sys.argv[1], sys.argv[2], float(sys.argv[3])
    ending = source.rsplit('.', 1)[-1]
    series = {'h5': hdf5_series, 'hdf5': hdf5_series, 'mat': mat_series}.get(ending, sound_series)(source)
    with open(table, newline='', encoding='utf-8') as f:
        rows = list(csv.reader(f))
    header, rows = rows[0], rows[1:]
    failures = 0
    for column, title in enumerate(header[1:], start=1):
        name = title.split(' [')[0]
        match = [s for s in series if s[:8] == name]
        if len(match) != 1:
            print('%s: no one series for %r (%s)' % (source, title, match))
            failures += 1
            continue
        values = series[match[0]]
        if len(values) != len(rows):
            print('%s: %s has %d values, the CSV %d rows' % (source, name, len(values), len(rows)))
            failures += 1
            continue
        for r, (row, value) in enumerate(zip(rows, values)):
            if not same(row[column], value):
                print('%s: %s row %d: %r, not %r' % (source, name, r, row[column], value))
                failures += 1
                break
    for r, row in enumerate(rows):
        if not math.isclose(float(row[0]), r * period, rel_tol=1e-9, abs_tol=1e-12):
            print('%s: the time of row %d is %s, not %r' % (source, r, row[0], r * period))
            failures += 1
            break
    print('%s: %d channels, %d rows compared' % (source, len(header) - 1, len(rows)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
