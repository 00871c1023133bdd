#!/usr/bin/env python3
"""Writes the format readers' test files into DIR with independent writers:
h5py, scipy.io.savemat (versions 5 and 7), hdf5storage (7.3), Python's wave
module, and Debian's flac. Usage: write_samples.py DIR

The values follow formulas the tests compute again (one IEEE operation
each, so both sides get the same bits); the damaged files are copies of good
ones, cut short or with bytes overwritten."""
import os
import struct
import subprocess
import sys
import wave

import h5py
import hdf5storage
import numpy as np
import scipy.io

N = 1000


def times():
    return np.arange(N) * 0.002


def volts():
    v = np.arange(N) * 0.37
    v[3], v[4], v[5] = np.nan, np.inf, -0.0
    return v


def counts():  # int16 over its whole range
    return ((np.arange(N, dtype=np.int64) * 97) % 65536 - 32768).astype(np.int16)


def grid():  # float32, N x 3
    i = np.arange(N, dtype=np.float64)[:, None]
    j = np.arange(3, dtype=np.float64)[None, :]
    return (i * 0.5 + j).astype(np.float32)


def encode_flac(src, dst):
    done = subprocess.run(['flac', '--silent', '--force', '--channel-map=none', '-o', dst, src],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit('flac failed: ' + done.stderr)


def cut(src, dst, keep):
    data = open(src, 'rb').read()
    open(dst, 'wb').write(data[:keep] if keep >= 0 else data[:len(data) + keep])


def overwrite(src, dst, at, length):
    data = bytearray(open(src, 'rb').read())
    for k in range(at, at + length):
        data[k] ^= 0xA5
    open(dst, 'wb').write(data)


def write_hdf5(d):
    with h5py.File(os.path.join(d, 'plain.h5'), 'w') as f:
        f.create_dataset('time', data=times()).attrs['units'] = 's'
        f.create_dataset('volts', data=volts()).attrs['units'] = 'V'  # a variable-length text
        f.create_dataset('counts', data=counts()).attrs['unit'] = np.bytes_('cnt')  # a fixed-length one
        f.create_dataset('grid', data=grid(), chunks=(100, 3), compression='gzip').attrs['units'] = ['A', 'B', 'C']
        f.create_dataset('u64', data=np.arange(N, dtype=np.uint64))
        f.create_dataset('shorts', data=np.arange(5.0))
        f.create_dataset('label', data='hello')
        f.create_dataset('pairs', data=np.zeros(N, dtype=[('a', 'i4'), ('b', 'f8')]))
        f.create_dataset('cube', data=np.zeros((2, 2, 2)))
        f.create_dataset('gain', data=2.5)
        f.create_dataset('packed', data=np.arange(N, dtype=np.float64), compression='lzf')
        f.create_group('sub').create_dataset('inner', data=np.arange(N, dtype=np.float64))
        f['soft'] = h5py.SoftLink('/volts')
        f['far'] = h5py.ExternalLink('other.h5', '/x')
        f['linked'] = h5py.SoftLink('/sub')

    # Periods: the root's attribute, or else a dataset's rate; a group of its own.
    with h5py.File(os.path.join(d, 'periods.h5'), 'w', track_order=True) as f:
        f.attrs['dt'] = 0.004
        f.create_dataset('zeta', data=np.arange(8.0))
        f.create_dataset('alpha', data=np.arange(8.0)).attrs['fs'] = 250.0
        run = f.create_group('run1', track_order=True)
        run.create_dataset('b', data=np.arange(6, dtype=np.int32)).attrs['sample_rate'] = 8000
        run.create_dataset('a', data=np.arange(6, dtype=np.int8))
        run.create_dataset('odd', data=np.arange(4, dtype=np.int8))
        run.create_dataset('odd2', data=np.arange(4, dtype=np.int8))

    with h5py.File(os.path.join(d, 'huge.h5'), 'w') as f:
        f.create_dataset('big', data=np.array([1, 2**63 + 5, 3], dtype=np.uint64))

    with h5py.File(os.path.join(d, 'other.h5'), 'w') as f:
        f.create_group('x').create_dataset('y', data=np.arange(N, dtype=np.float64))

    good = os.path.join(d, 'damage.h5')
    with h5py.File(good, 'w') as f:
        dset = f.create_dataset('x', data=np.arange(20000, dtype=np.float64) * 0.25, chunks=(5000,),
                                compression='gzip')
        chunk = dset.id.get_chunk_info(1)
        at, size = chunk.byte_offset, chunk.size
    overwrite(good, os.path.join(d, 'badchunk.h5'), at + size // 3, 64)
    cut(good, os.path.join(d, 'cut.h5'), os.path.getsize(good) // 2)
    overwrite(good, os.path.join(d, 'nosignature.h5'), 0, 8)


def matlab_variables():
    return {
        't': times(),                       # a row vector
        'x': volts().reshape(N, 1),         # a column vector
        'k': counts(),
        'm': grid().astype(np.float64),     # N x 3: three channels
        'flag': np.arange(N) % 3 == 0,      # logical
        'fs': 500.0,
        'gain': 2.0,
        'short': np.arange(3.0),
        's': {'a': 1.0},
        'c': np.array([[1.0, 'x']], dtype=object),
        'txt': 'hello',
        'z': np.arange(N) * (1 + 1j),
        'e': np.zeros((0, 0)),
    }


def write_matlab(d):
    scipy.io.savemat(os.path.join(d, 'v5.mat'), matlab_variables())
    scipy.io.savemat(os.path.join(d, 'v7.mat'), matlab_variables(), do_compression=True)
    v73 = matlab_variables()
    v73['c'] = np.array([1.0, 2.0], dtype=object)
    hdf5storage.savemat(os.path.join(d, 'v73.mat'), v73, format='7.3', matlab_compatible=True)

    v5 = os.path.join(d, 'v5.mat')
    cut(v5, os.path.join(d, 'cut5.mat'), os.path.getsize(v5) - 100)
    # A compressed variable of values that do not repeat, damaged in its middle.
    big = os.path.join(d, 'big7.mat')
    scipy.io.savemat(big, {'w': (np.arange(200000) * 7919) % 100003 * 0.5}, do_compression=True)
    overwrite(big, os.path.join(d, 'bad7.mat'), os.path.getsize(big) // 2, 256)
    cut(big, os.path.join(d, 'cut7.mat'), os.path.getsize(big) // 2)
    v73file = os.path.join(d, 'v73.mat')
    overwrite(v73file, os.path.join(d, 'bad73.mat'), 512, 8)
    open(os.path.join(d, 'junk.mat'), 'wb').write(b'no MATLAB file at all\n' * 20)


def wav(path, channels, width, rate, frames):
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(frames)


def sound16():  # 3 channels over the whole 16-bit range
    i = np.arange(N, dtype=np.int64)
    return np.stack([(i * 131) % 65536 - 32768, -((i * 7) % 32768), i - 500], axis=1).astype('<i2')


def sound24():
    i = np.arange(N, dtype=np.int64)
    return (i * 16411) % (1 << 24) - (1 << 23)


def float_wav(path, rate, samples):
    data = samples.astype('<f4').tobytes()
    fmt = struct.pack('<HHIIHH', 3, 1, rate, rate * 4, 4, 32)  # WAVE_FORMAT_IEEE_FLOAT, mono
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    open(path, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)


def write_sound(d):
    s16 = os.path.join(d, 's16.wav')
    wav(s16, 3, 2, 48000, sound16().tobytes())
    s24 = os.path.join(d, 's24.wav')
    wav(s24, 1, 3, 1000, b''.join(int(v).to_bytes(3, 'little', signed=True) for v in sound24()))
    wav(os.path.join(d, 'u8.wav'), 1, 1, 8000, bytes(range(256)))
    float_wav(os.path.join(d, 'f32.wav'), 2000, np.arange(N) * 0.001 - 0.5)
    for src, dst in ((s16, 's16.flac'), (s24, 's24.flac')):
        encode_flac(src, os.path.join(d, dst))

    cut(s16, os.path.join(d, 'cut.wav'), os.path.getsize(s16) // 2)
    # A longer stream, so that the damage lies in the middle of its frames.
    long16 = os.path.join(d, 'long.wav')
    i = np.arange(200000, dtype=np.int64)
    wav(long16, 1, 2, 8000, (((i * i) % 65536) - 32768).astype('<i2').tobytes())
    flac = os.path.join(d, 'long.flac')
    encode_flac(long16, flac)
    cut(flac, os.path.join(d, 'cut.flac'), os.path.getsize(flac) // 2)
    overwrite(flac, os.path.join(d, 'bad.flac'), os.path.getsize(flac) // 2, 64)
    open(os.path.join(d, 'junk.wav'), 'wb').write(b'no sound at all\n' * 20)


def main():
    d = sys.argv[1]
    write_hdf5(d)
    write_matlab(d)
    write_sound(d)


if __name__ == '__main__':
    main()
