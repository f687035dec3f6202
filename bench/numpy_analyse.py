#!/usr/bin/env python3
"""The batch job of zelt-analyse done with numpy, for comparison: each signal
file read with numpy.loadtxt, the harmonics 1..H from numpy.fft.rfft (peak
amplitude and phase against a sine, as ZELT gives them), the mean, the RMS
and THD-F. With --csv the figures are written as CSV rows to standard output
(numpy.savetxt, one row per file and harmonic, as zelt-analyse writes them);
without it they are only computed.
Usage: numpy_analyse.py [--csv] H FILE..."""
import sys

import numpy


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
    return mean, rms, thd, frequency, amplitude, phase


def main():
    args = sys.argv[1:]
    write = args[0] == '--csv'
    if write:
        args = args[1:]
    harmonics = int(args[0])
    files = args[1:]
    total = 0.0
    out = sys.stdout
    if write:
        out.write('file,mean_v,rms_v,thd_f,harmonic,frequency_hz,amplitude_v,phase_deg,phase_rad\n')
    for index, path in enumerate(files):
        mean, rms, thd, frequency, amplitude, phase = analyse(path, harmonics)
        total += thd
        if write:
            rows = numpy.column_stack((numpy.full(harmonics, index), numpy.full(harmonics, mean),
                                       numpy.full(harmonics, rms), numpy.full(harmonics, thd),
                                       numpy.arange(1, harmonics + 1), frequency, amplitude,
                                       numpy.degrees(phase), phase))
            numpy.savetxt(out, rows, delimiter=',', fmt='%.17g')
    if not write:
        print(f"{len(files)} files, mean THD-F {total / max(1, len(files)):.6f}")


if __name__ == '__main__':
    main()
