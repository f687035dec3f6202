#!/usr/bin/env python3
"""The batch job of zelt-analyse done with numpy, for comparison: each signal
file read with numpy.loadtxt, the harmonics 1..H from numpy.fft.rfft (peak
amplitude and phase against a sine, as ZELT gives them), the mean, the RMS
and THD-F, written as the same CSV rows as `zelt-analyse --format csv`
(the same header and columns, one row per file and harmonic, CRLF line ends)
to the file given with --output, in the order of the files, and synced to
the disk before the script ends, as zelt-analyse --output syncs its results
before they replace the old file.

With --processes P the files are analysed and their rows formatted by a pool
of P processes (multiprocessing.Pool, in order); the parent writes them.
Usage: numpy_analyse.py [--processes P] --output CSV H FILE..."""
import io
import multiprocessing
import os
import sys

import numpy

HEADER = ('file,kind,channel,sample_period_s,n,harmonics,mean_v,rms_v,thd_f,harmonic,frequency_hz,'
          'amplitude_v,phase_deg,phase_rad\r\n')


def csv_field(text):
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def analyse(path, harmonics):
    with open(path) as f:
        period = float(f.readline().split('=')[1])
    x = numpy.loadtxt(path, skiprows=2, comments=']')
    n = x.size
    spectrum = numpy.fft.rfft(x)
    # Harmonic k = A sin(2 pi k t / (N T) + phase); harmonics past N/2 fold back.
    k = numpy.arange(1, harmonics + 1) % n
    k = numpy.where(k > n // 2, n - k, k)
    z = spectrum[k] * 2 / n
    s, c = -z.imag, z.real
    amplitude = numpy.hypot(s, c)
    phase = numpy.arctan2(c, s)
    mean = x.mean()
    rms = numpy.sqrt(numpy.mean(x * x))
    thd = numpy.sqrt(numpy.sum(amplitude[1:] ** 2)) / amplitude[0]
    frequency = numpy.arange(1, harmonics + 1) / (n * period)
    return period, n, mean, rms, thd, frequency, amplitude, phase


def rows(job):
    """The CSV rows of one file, as zelt-analyse writes them (round-trip numbers)."""
    path, harmonics = job
    period, n, mean, rms, thd, frequency, amplitude, phase = analyse(path, harmonics)
    common = f'{csv_field(path)},signal,1,{period!r},{n},{harmonics},{mean!r},{rms!r},{thd!r},'
    table = numpy.column_stack((numpy.arange(1, harmonics + 1), frequency, amplitude, numpy.degrees(phase), phase))
    out = io.StringIO()
    numpy.savetxt(out, table, fmt=common.replace('%', '%%') + '%d,%.17g,%.17g,%.17g,%.17g', newline='\r\n')
    return out.getvalue()


def main():
    args = sys.argv[1:]
    processes = 0
    output = None
    while args and args[0].startswith('--'):
        if args[0] == '--processes':
            processes = int(args[1])
        elif args[0] == '--output':
            output = args[1]
        else:
            sys.exit(__doc__)
        args = args[2:]
    if output is None or len(args) < 2:
        sys.exit(__doc__)
    harmonics = int(args[0])
    jobs = [(path, harmonics) for path in args[1:]]
    with open(output, 'w', newline='') as out:
        out.write(HEADER)
        if processes > 0:
            with multiprocessing.Pool(processes) as pool:
                for text in pool.imap(rows, jobs, chunksize=16):
                    out.write(text)
        else:
            for job in jobs:
                out.write(rows(job))
        out.flush()
        os.fsync(out.fileno())


if __name__ == '__main__':
    main()
