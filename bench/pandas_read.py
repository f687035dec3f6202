#!/usr/bin/env python3
"""pandas.read_csv on one file, timed around the call alone (the
interpreter's start and the import of pandas left out); prints the
milliseconds and the rows read.
Usage: pandas_read.py FILE"""
import sys
import time

import pandas

start = time.perf_counter()
frame = pandas.read_csv(sys.argv[1])
end = time.perf_counter()
print("%.2f %d" % ((end - start) * 1000, len(frame)))
