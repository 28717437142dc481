"""The benchmarks' corpus: measurement files and INI-sized parameter files, the same bytes
on every machine (a fixed seed)."""
import math
import os
import random
import struct


def make_corpus(top, large, tiny):
    """large files of 1 KB to 1 MB (log-uniform sizes; CSV logs and float32 channel dumps)
    below top/Messungen, then tiny INI-sized files below top/Parameter."""
    rnd = random.Random(4711)
    for i in range(large):
        size = int(math.exp(rnd.uniform(math.log(1024), math.log(1 << 20))))
        folder = os.path.join(top, "Messungen", "Woche%02d" % (i % 52))
        os.makedirs(folder, exist_ok=True)
        if i % 2 == 0:
            # A measurement log: time stamp, channel, value with noise, status.
            rows, t, v = [], 1_600_000_000 + i * 3600, rnd.uniform(10, 90)
            length = 0
            while length < size:
                v += rnd.gauss(0, 0.3)
                row = "%d;K%02d;%.3f;%s\r\n" % (t, rnd.randrange(16), v, "OK" if rnd.random() > 0.01 else "ALARM")
                rows.append(row)
                length += len(row)
                t += 1
            data = "".join(rows).encode()[:size]
            name = "log_%04d.csv" % i
        else:
            # A channel dump: float32 samples of a slow signal with noise.
            n = size // 4
            f, phase = rnd.uniform(0.001, 0.05), rnd.uniform(0, 6.28)
            data = struct.pack("<%df" % n, *(50 + 20 * math.sin(phase + f * k) + rnd.gauss(0, 0.05) for k in range(n)))
            name = "kanal_%04d.bin" % i
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    for i in range(tiny):
        folder = os.path.join(top, "Parameter", "Gruppe%03d" % (i % 200))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "p%05d.ini" % i), "wb") as out:
            out.write(("[P]\r\nWert=%d\r\n" % rnd.randrange(100000)).encode() + bytes(rnd.randrange(0, 180)))
