#!/usr/bin/env python3
"""Silence left in the sound by a format change made with the configuration
dialog while a song plays.

Records the Wine session's PulseAudio null sink monitor with parec while
`config_bench.exe gap` plays a demo song and changes the sample rate through
the Player page and OK (the bench writes the moment of each OK, in
QueryPerformanceCounter seconds, which under Wine count the host's raw
monotonic clock). Each recorded sample is put on that clock from the moments
its data arrived, as playback/bench/sound_latency.py does. For each change it
prints the longest silent stretch that begins between the click on OK and
the end of its handling (50 ms either side), and for comparison the longest
one in the 1.5 s of steady play before it (the song's own quiet moments; the
default song, the second demo, has none in its first 30 s).

  config/bench/format_gap.py BUILD_DIR [N] [SONG_NUMBER]

BUILD_DIR is the win64 tree with its Wine session started
(tools/wine-env.sh start BUILD_DIR); N changes (default 8, 3 s apart); SONG_NUMBER 1-4
picks the demo song (default 2).
"""
import glob
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "playback", "bench"))
from sink_record import RATE, record_while  # noqa: E402

SILENCE = 64  # |sample| at or below this counts as silence


def main():
    build = os.path.abspath(sys.argv[1])
    changes = sys.argv[2] if len(sys.argv) > 2 else "8"
    number = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    song = sorted(glob.glob(os.path.join(build, "demos", "0%d-*.spc" % number)))[0]
    marks_file = os.path.join("/tmp", "velmora-format-gap-%d.txt" % os.getpid())
    bench = [os.path.join(build, "wine-run.sh"), os.path.join(build, "bin", "config_bench.exe"), "gap",
             "Z:" + song.replace("/", "\\"), "Z:" + marks_file.replace("/", "\\"), changes]
    recording = record_while(build, bench)
    if recording is None:
        return 1
    samples, total, offset = recording.samples, recording.total, recording.offset

    def longest_silence(start_time, end_time, limit=2.0):
        """Longest run of silent frames that begins in the window (it may go
        on up to `limit` seconds past it), in ms, and where it begins."""
        start = max(0, int((start_time - offset) * RATE))
        end = min(total, int((end_time - offset) * RATE))
        stop = min(total, int((end_time + limit - offset) * RATE))
        best, best_at, run, run_at = 0, None, 0, None
        for i in range(start, stop):
            if abs(samples[2 * i]) <= SILENCE and abs(samples[2 * i + 1]) <= SILENCE:
                if run == 0:
                    if i >= end:
                        break
                    run_at = i
                run += 1
                if run > best:
                    best, best_at = run, run_at
            else:
                run = 0
        return best * 1000.0 / RATE, (offset + best_at / RATE if best_at is not None else None)

    gaps, steady = [], []
    with open(marks_file) as f:
        for line in f:
            parts = line.split()
            mark, handled = float(parts[1]), float(parts[2])
            gap, at = longest_silence(mark - 0.05, handled + 0.05)
            quiet, _ = longest_silence(mark - 1.7, mark - 0.2, 0)
            gaps.append(gap)
            steady.append(quiet)
            where = "%+.0f ms from OK" % ((at - mark) * 1000) if at is not None else "-"
            print("change to %5s Hz: silence %6.1f ms (begins %s); steady play before: %5.1f ms" %
                  (parts[3], gap, where, quiet))
    os.unlink(marks_file)
    if gaps:
        print("format change gap: median %.1f ms, min %.1f, max %.1f over %d; steady play median %.1f ms" %
              (statistics.median(gaps), min(gaps), max(gaps), len(gaps), statistics.median(steady)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
