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
import subprocess
import sys
import threading
import time

RATE = 44100
SILENCE = 64  # |sample| above this counts as sound


def main():
    build = os.path.abspath(sys.argv[1])
    count = sys.argv[2] if len(sys.argv) > 2 else "2000"
    seconds = sys.argv[3] if len(sys.argv) > 3 else "5"
    extra = sys.argv[4:]
    env = dict(os.environ)
    env["PULSE_SERVER"] = "unix:" + os.path.join(build, "wine-session", "pulse", "native")
    sources = subprocess.run(["pactl", "list", "short", "sources"], env=env, capture_output=True, text=True,
                             check=True).stdout
    monitor = next(line.split("\t")[1] for line in sources.splitlines() if ".monitor" in line)
    recorder = subprocess.Popen(["parec", "-d", monitor, "--raw", "--format=s16le", "--rate=%d" % RATE,
                                 "--channels=2", "--latency-msec=5"], env=env, stdout=subprocess.PIPE)
    chunks = []  # (arrival on the raw monotonic clock, bytes)

    def read():
        while True:
            data = recorder.stdout.read1(4096)
            if not data:
                return
            chunks.append((time.clock_gettime(time.CLOCK_MONOTONIC_RAW), data))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    time.sleep(0.5)
    marks_file = os.path.join("/tmp", "velmora-latency-marks-%d.txt" % os.getpid())
    programs = os.environ.get("VELMORA_BENCH_BIN", os.path.join(build, "bin"))  # another build's programs
    bench = [os.path.join(build, "wine-run.sh"), os.path.join(programs, "velmora_playback_bench.exe"), count,
             seconds, "marks=Z:" + marks_file.replace("/", "\\")] + extra
    result = subprocess.run(bench, capture_output=True, text=True)
    sys.stdout.write(result.stdout)
    time.sleep(0.5)
    recorder.terminate()
    reader.join(2)
    if result.returncode != 0:
        print("bench failed: %d %s" % (result.returncode, result.stderr[-2000:]))
        return 1

    # Place every sample on the clock: a chunk's last frame was played no
    # later than the chunk arrived; the lower envelope over all chunks is
    # the best bound.
    frames = bytearray()
    ends = []  # (frame index after the chunk, arrival)
    for arrival, data in chunks:
        frames += data
        ends.append((len(frames) // 4, arrival))
    total = len(frames) // 4
    offset = min(arrival - end / RATE for end, arrival in ends)  # time of frame 0

    samples = memoryview(bytes(frames[:total * 4])).cast("h")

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
