"""Records the Wine session's PulseAudio null sink while a bench runs, and
puts every recorded sample on the host's raw monotonic clock, which under
Wine is what QueryPerformanceCounter counts (the benches write their marks
in those seconds). Shared by sound_latency.py and config/bench/format_gap.py.
"""
import os
import subprocess
import sys
import threading
import time

RATE = 44100


class Recording:
    """The sink's stereo 16-bit samples; frame i was played at
    offset + i / RATE seconds."""

    def __init__(self, samples, total, offset):
        self.samples, self.total, self.offset = samples, total, offset


def record_while(build, command):
    """Runs `command` while recording the sink of BUILD's Wine session and
    passes its output on; None (with the bench's error said) when it failed."""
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
    result = subprocess.run(command, capture_output=True, text=True)
    time.sleep(0.5)
    recorder.terminate()
    reader.join(2)
    sys.stdout.write(result.stdout)
    if result.returncode != 0:
        print("bench failed: %d %s" % (result.returncode, result.stderr[-2000:]))
        return None

    # A chunk's last frame was played no later than the chunk arrived; the
    # lower envelope over all chunks is the best bound for frame 0.
    frames = bytearray()
    ends = []  # (frame index after the chunk, arrival)
    for arrival, data in chunks:
        frames += data
        ends.append((len(frames) // 4, arrival))
    total = len(frames) // 4
    offset = min((arrival - end / RATE for end, arrival in ends), default=0.0)
    samples = memoryview(bytes(frames[:total * 4])).cast("h")
    return Recording(samples, total, offset)
