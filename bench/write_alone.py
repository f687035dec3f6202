#!/usr/bin/env python3
"""The bytes of SOURCE written to a new file DEST from one thread, as
zelt-analyse writes its results: room taken first, pieces of 1.3 MB (a group
of 16 files' rows), then synced. SOURCE is read into memory before the clock
starts; prints the seconds from creating DEST to its sync, and removes DEST.

Usage: bench/write_alone.py SOURCE DEST"""
import os
import sys
import time

PIECE = 16 * 83311


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, dest = sys.argv[1:]
    with open(source, 'rb') as f:
        data = f.read()
    start = time.perf_counter()
    fd = os.open(dest, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    try:
        os.posix_fallocate(fd, 0, len(data))
        view = memoryview(data)
        for at in range(0, len(data), PIECE):
            os.write(fd, view[at:at + PIECE])
        os.fsync(fd)
    finally:
        os.close(fd)
    print(f'{time.perf_counter() - start:.6f} {len(data)}')
    os.unlink(dest)


if __name__ == '__main__':
    main()
