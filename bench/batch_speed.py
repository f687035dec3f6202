#!/usr/bin/env python3
"""zelt-analyse against bench/numpy_analyse.py on the same job, like with like:
the same signal files (2000 samples each), the same 512 harmonics, the same
CSV rows, each written to a new file in the same directory as the inputs.

  all cores: zelt-analyse --jobs C   against the script on a pool of C processes
  one core:  zelt-analyse --jobs 1   against the script in one process

C is the number of cores this process may run on. The four runs take turns
in every round (the order rotated from round to round), after one warm-up
run of each that is not counted and whose CSVs are checked to hold the same
header and the same number of rows. After each run its CSV is removed and
the disk synced, so no run pays for another's writeback. Prints the median
wall time of each, its range, files per second, the ratios, the scaling of
zelt-analyse, its peak memory (maximum resident set) and the load average
before and after.

A fifth run in each round, for reference: zelt-analyse's CSV bytes alone,
held in memory and written from one thread to a new file in the same
directory in zelt-analyse's pieces (bench/write_alone.py), timed to the last
write (the bytes in the page cache) and to the sync (on the disk): what the
file system and the disk ask for the bytes with no analysis at all. The
kernel lets one writer at a time into a file, so the first is a floor for
the all-cores run whatever its number of threads; the second ends as the
tool's run does, synced, and the all-cores run is set against it.

Usage: bench/batch_speed.py ZELT_ANALYSE [--files 10000] [--rounds 5] [--dir DIR]
(DIR: where the files and CSVs go, a fresh directory made inside it; by
default the current directory.)"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 2000
HARMONICS = 512


def python_with_numpy():
    # The first Python on the path that has numpy, else Debian's own (a
    # version manager's Python may stand first on the path without it).
    for python in ('python3', '/usr/bin/python3'):
        if subprocess.run([python, '-c', 'import numpy'], stderr=subprocess.DEVNULL).returncode == 0:
            return python
    sys.exit('python3-numpy is not installed (scripts/install-deps --test)')


def make_files(directory, count):
    i = numpy.arange(SAMPLES)
    t = 2 * numpy.pi * i / SAMPLES
    names = []
    for f in range(count):
        v = (10 * numpy.sin(t + 0.001 * f) + 3 * numpy.sin(3 * t) + 1.5 * numpy.sin(5 * t + 0.4) +
             0.01 * numpy.sin(0.37 * i * i))
        name = f'w{f}.m'
        with open(os.path.join(directory, name), 'w', newline='') as out:
            out.write('T = 1e-05\r\nx = [\r\n')
            out.write(''.join(f'{x:.9f}\r\n' for x in v))
            out.write('];\r\n')
        names.append(name)
    return names


def load():
    with open('/proc/loadavg') as f:
        return ' '.join(f.read().split()[:3])


def run(command, directory, output):
    """Wall time in seconds and peak resident memory in KiB of one run.

    The memory is GNU time's: a child's own maximum resident set as the
    kernel reports it includes the parent's at the fork (this script holds
    numpy), so it is taken one process further down."""
    rss = os.path.join(directory, 'rss.txt')
    start = time.perf_counter()
    process = subprocess.run(['/usr/bin/time', '-f', '%M', '-o', rss] + command, cwd=directory,
                             stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit(f'failed ({process.returncode}): {" ".join(command[:6])} ...')
    with open(rss) as f:
        return wall, int(f.read().split()[-1])


def clean(path):
    if os.path.exists(path):
        os.unlink(path)
    os.sync()


FLOOR = 'the CSV alone, one thread'


def write_alone(python, directory):
    """bench/write_alone.py on zelt-analyse's CSV: seconds to the page cache
    and to the disk, and the bytes."""
    result = subprocess.run([python, os.path.join(HERE, 'write_alone.py'), 'source.csv', 'alone.csv'],
                            cwd=directory, capture_output=True, text=True, check=True)
    written, synced, size = result.stdout.split()
    os.sync()
    return float(written), float(synced), int(size)


def csv_shape(path):
    with open(path, 'rb') as f:
        header = f.readline()
        rows = sum(1 for _ in f)
    return header, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('zelt_analyse')
    parser.add_argument('--files', type=int, default=10000)
    parser.add_argument('--rounds', type=int, default=5)
    parser.add_argument('--dir', default='.')
    args = parser.parse_args()
    zelt = os.path.abspath(args.zelt_analyse)
    python = python_with_numpy()
    cores = len(os.sched_getaffinity(0))

    directory = tempfile.mkdtemp(prefix='batch-speed-', dir=args.dir)
    try:
        names = make_files(directory, args.files)
        os.sync()
        fs = subprocess.run(['stat', '-f', '-c', '%T', directory], capture_output=True, text=True).stdout.strip()
        script = [python, os.path.join(HERE, 'numpy_analyse.py')]
        runs = {
            'zelt-analyse, all cores': ([zelt, '--harmonics', str(HARMONICS), '--jobs', str(cores), '--format', 'csv',
                                         '--output', 'zelt.csv'] + names, 'zelt.csv'),
            'numpy, a pool of all cores': (script + ['--processes', str(cores), '--output', 'numpy.csv',
                                                     str(HARMONICS)] + names, 'numpy.csv'),
            'zelt-analyse, one core': ([zelt, '--harmonics', str(HARMONICS), '--jobs', '1', '--format', 'csv',
                                        '--output', 'zelt.csv'] + names, 'zelt.csv'),
            'numpy, one process': (script + ['--output', 'numpy.csv', str(HARMONICS)] + names, 'numpy.csv'),
        }
        # Warm-up: every input in the page cache for all, and the two CSVs
        # checked to be the same job.
        shapes = {}
        for label, (command, output) in runs.items():
            run(command, directory, output)
            shapes[label] = csv_shape(os.path.join(directory, output))
            if label == 'zelt-analyse, all cores':  # the bytes for the fifth run
                os.rename(os.path.join(directory, output), os.path.join(directory, 'source.csv'))
            clean(os.path.join(directory, output))
        size = write_alone(python, directory)[2]
        if len(set(shapes.values())) != 1:
            sys.exit(f'the CSVs differ in header or rows: {shapes}')

        before = load()
        labels = list(runs) + [FLOOR]
        times = {label: [] for label in labels}
        synced_times = []
        memory = {label: 0 for label in labels}
        for r in range(args.rounds):
            for label in labels[r % len(labels):] + labels[:r % len(labels)]:
                if label == FLOOR:
                    written, synced, _ = write_alone(python, directory)
                    times[label].append(written)
                    synced_times.append(synced)
                    continue
                command, output = runs[label]
                wall, rss = run(command, directory, output)
                times[label].append(wall)
                memory[label] = max(memory[label], rss)
                clean(os.path.join(directory, output))
        after = load()
    finally:
        shutil.rmtree(directory, ignore_errors=True)

    header, rows = shapes[labels[0]]
    print(f'{args.files} files of {SAMPLES} samples, H = {HARMONICS}, {rows} CSV rows each run '
          f'({len(header.decode().split(","))} columns), written to a new file on {fs}; {cores} cores; '
          f'{args.rounds} rounds')
    print(f'load average before {before}, after {after}')
    median = {}
    for label in labels:
        t = times[label]
        median[label] = statistics.median(t)
        if label == FLOOR:
            print(f'  {label:28s} median {median[label]:7.3f} s  (range {min(t):.3f} to {max(t):.3f} s)  '
                  f'{size / 1e6:.0f} MB written; synced too: median {statistics.median(synced_times):.3f} s '
                  f'(range {min(synced_times):.3f} to {max(synced_times):.3f} s)')
            continue
        print(f'  {label:28s} median {median[label]:7.3f} s  (range {min(t):.3f} to {max(t):.3f} s)  '
              f'{args.files / median[label]:9.0f} files/s  peak RSS {memory[label] / 1024:.0f} MB'
              + ('' if label.startswith('zelt') else ' (its largest process)'))
    rate = {label: args.files / median[label] for label in labels}
    print(f'all cores: zelt-analyse is {rate[labels[0]] / rate[labels[1]]:.2f} x the numpy pool')
    print(f'one core:  zelt-analyse is {rate[labels[2]] / rate[labels[3]]:.2f} x numpy in one process')
    print(f'scaling:   zelt-analyse on {cores} cores is {rate[labels[0]] / rate[labels[2]]:.2f} x its one-core rate '
          f'({rate[labels[0]] / (cores * rate[labels[2]]):.2f} x cores x the one-core rate)')
    print(f'floor:     zelt-analyse on {cores} cores takes {median[labels[0]] / statistics.median(synced_times):.2f} '
          f'x the time of its CSV alone written and synced from one thread')


if __name__ == '__main__':
    main()
