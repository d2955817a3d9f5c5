#!/usr/bin/env python3
"""Time from a posted Play command (and from a seek click on the status bar)
to the first sound on the Wine session's PulseAudio sink.

Records the null sink's monitor with parec while velmora_playback_bench runs
with marks=FILE, then finds, after each mark, the first sample louder than
the silence level. The bench's marks are QueryPerformanceCounter seconds,
which under Wine count the host's raw monotonic clock; each recorded sample
is placed on that clock from the moments its data arrived (the earliest
arrival bounds when a sample was played).

  playback/bench/sound_latency.py BUILD_DIR [N] [S] [option=value...]

BUILD_DIR is the win64 tree with its Wine session started
(tools/wine-env.sh start BUILD_DIR). N and S go to the bench (entries,
seconds of the CPU figure; defaults 2000 and 5).
"""
import os
import statistics
import sys

from sink_record import RATE, record_while

SILENCE = 64  # |sample| above this counts as sound


def main():
    build = os.path.abspath(sys.argv[1])
    count = sys.argv[2] if len(sys.argv) > 2 else "2000"
    seconds = sys.argv[3] if len(sys.argv) > 3 else "5"
    extra = sys.argv[4:]
    marks_file = os.path.join("/tmp", "velmora-latency-marks-%d.txt" % os.getpid())
    programs = os.environ.get("VELMORA_BENCH_BIN", os.path.join(build, "bin"))  # another build's programs
    bench = [os.path.join(build, "wine-run.sh"), os.path.join(programs, "velmora_playback_bench.exe"), count,
             seconds, "marks=Z:" + marks_file.replace("/", "\\")] + extra
    recording = record_while(build, bench)
    if recording is None:
        return 1
    samples, total, offset = recording.samples, recording.total, recording.offset

    def first_sound_after(t):
        start = max(0, int((t - offset) * RATE))
        for i in range(start, total):
            if abs(samples[2 * i]) > SILENCE or abs(samples[2 * i + 1]) > SILENCE:
                return offset + i / RATE
        return None

    plays, seeks, handlers = [], [], []
    with open(marks_file) as f:
        for line in f:
            parts = line.split()
            heard = first_sound_after(float(parts[1]))
            if heard is None:
                continue
            if parts[0] == "play":
                plays.append((heard - float(parts[1])) * 1000)
            else:
                seeks.append((heard - float(parts[1])) * 1000)
                handlers.append((float(parts[2]) - float(parts[1])) * 1000)
    os.unlink(marks_file)

    def show(name, values):
        if values:
            print("%-34s median %6.1f ms, min %6.1f, max %6.1f over %d" %
                  (name, statistics.median(values), min(values), max(values), len(values)))
        else:
            print("%-34s no sound found" % name)

    show("posted Play to first sound", plays)
    show("seek click to sound (new place)", seeks)
    show("  of it the click's handler", handlers)
    return 0


if __name__ == "__main__":
    sys.exit(main())
