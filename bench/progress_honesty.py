#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# How honest adpcm8's progress line is: a command run on a terminal (a
# pseudo-terminal here), each "N% done, M:SS left" line it shows read off
# with the moment it came, and the time it said was left set beside the
# time that really was. Prints, for each command, the lines shown and the
# ratio of said to real time left at the worst line from a tenth of the
# way on (1 is exact; the goal is within a factor of 2 either way).
#
#   bench/progress_honesty.py <program> [<label> <arg>...] ...
#   e.g. bench/progress_honesty.py build/bench/adpcm8 square --best square.wav out
#
# With a program and no commands, it makes the sounds that test it: the
# full-scale square 0, 0, 255, 255, ... of 100 MiB and 10 MiB of the loud
# sweep (sox), each coded with --best on all processors and on one.
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import time

LINE = re.compile(rb"\r\s*(\d+)% done, (\d+):(\d\d) left")


def run_on_terminal(argv, cwd):
    """The progress lines of argv, each (seconds since the start, fraction
    done, seconds said left), and the seconds the whole run took."""
    started = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execv(argv[0], argv)
    seen, text = [], b""
    while True:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        now = time.monotonic() - started
        text += chunk
        for match in LINE.finditer(text):
            seen.append((now, int(match[1]) / 100, int(match[2]) * 60 + int(match[3])))
        text = text[text.rfind(b"\r"):] if b"\r" in text else b""
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return seen, time.monotonic() - started


def report(label, argv, cwd):
    seen, total = run_on_terminal(argv, cwd)
    later = [(t, done, said) for t, done, said in seen if done >= 0.1 and total - t >= 2]
    if not later:
        print(f"| {label} | {total:.1f} | {len(seen)} | (no line from a tenth on with 2 s left) | |")
        return
    ratios = [said / (total - t) for t, _, said in later]
    worst = max(ratios, key=lambda r: max(r, 1 / r) if r > 0 else float("inf"))
    print(f"| {label} | {total:.1f} | {len(seen)} | {min(ratios):.2f} to {max(ratios):.2f} | {worst:.2f} |")


def make_sounds(folder):
    n = 100 * 1048576 - 44
    data = b"\x00\x00\xff\xff" * (n // 4)
    head = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 8000, 1, 8)
    with open(os.path.join(folder, "square.wav"), "wb") as f:
        f.write(head + b"data" + struct.pack("<I", len(data)) + data)
    # bench/best_speed.sh's worst case: 200 Hz to 3 kHz in 30 s, over and
    # over, norm -1.
    u8 = ["-r", "8000", "-c", "1", "-b", "8", "-e", "unsigned-integer"]
    subprocess.run(["sox", "-n", *u8, "once.wav", "synth", "30", "sine", "200:3000", "norm", "-1"], cwd=folder, check=True)
    subprocess.run(["sox", "once.wav", "sweep.wav", "repeat", str(10 * 1048576 // 240000 + 1), "trim", "0",
                    f"{10 * 1048576 - 44}s"], cwd=folder, check=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__ if __doc__ else "usage: progress_honesty.py <program> [<label> <arg>...] ...")
    program = os.path.abspath(sys.argv[1])
    print("| Command | Seconds | Lines shown | Said / real time left, from a tenth on | Worst |")
    print("|---|---|---|---|---|")
    if len(sys.argv) > 2:
        label, args = sys.argv[2], sys.argv[3:]
        report(label, [program, *args], os.getcwd())
        return
    first = str(sorted(os.sched_getaffinity(0))[0])
    with tempfile.TemporaryDirectory() as folder:
        make_sounds(folder)
        for sound in ("square", "sweep"):
            report(f"{sound}, all processors", [program, "--best", f"{sound}.wav", "out"], folder)
            report(f"{sound}, one processor", ["/usr/bin/taskset", "-c", first, program, "--best", f"{sound}.wav", "out"],
                   folder)


main()
