"""Times the engines of this build against those of an earlier one, side by side.

Usage: against.py BASE_BUILD_DIR BUILD_DIR [N ...]   (make bench-against BASE=commit)

Each round runs the base build's engine_bench and this build's, one after the
other in alternating order, for every engine that this processor runs and
every n; a table shows, per engine and n, the medians of the paired ratios
base time / this build's time (above 1: this build is faster), of the whole
time and of the user time (the processor time in the program itself, which
the time the system takes to hand a run fresh memory does not swing), the
peak resident memory of each, and the passes over the store. The kernel splits
a run's time between user and system by the clock ticks that fall in it, so
for runs shorter than USER_TIME_SHORTEST that split is noise and the user-time
cell reads "-". Both results'
digits are compared in every round. The sizes end at the largest number, as
this build's engine_bench gives it (`engine_bench constants`).
"""

import filecmp
import os
import statistics
import subprocess
import sys
import tempfile
import time

# Sizes below the largest number, and the rounds at each; the largest takes LARGEST_ROUNDS. A pair of runs
# on a shared machine can differ by 5% either way; with these rounds, this build against itself reads
# within 0.95 and 1.05 in every cell.
SIZES = {10000: 21, 100000: 15, 1000000: 11, 3000000: 11}
LARGEST_ROUNDS = 5
# Seconds of user time below which a run's user time is too few clock ticks to compare.
USER_TIME_SHORTEST = 0.1


def store_passes(stderr):
    """The passes over the store that engine_bench reported: a key=value line, or, from builds before those,
    the first of the four numbers on its last line."""
    for line in stderr.splitlines():
        if line.startswith("store_passes="):
            return line.split("=", 1)[1]
    return next((line.split()[0] for line in stderr.splitlines() if line.count(" ") >= 3), "?")


def timed_run(program, engine, n, output):
    """Seconds, user seconds, peak resident kilobytes and store passes of one run."""
    start = time.perf_counter()
    with open(output, "wb") as digits:
        process = subprocess.Popen([program, engine, str(n)], stdout=digits, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    stderr = process.stderr.read().decode()
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        return None
    return seconds, usage.ru_utime, usage.ru_maxrss, store_passes(stderr)


def main():
    base, build = sys.argv[1], sys.argv[2]
    programs = {"base": os.path.join(base, "engine_bench"), "this": os.path.join(build, "engine_bench")}
    constants = dict(line.split("=", 1) for line in subprocess.run(
        [programs["this"], "constants"], capture_output=True, text=True, check=True).stdout.splitlines())
    largest = int(constants["largest"])
    engines = [f"block-{entry.split(':')[0]}" for entry in constants["engines"].split()]
    rounds_at = {**SIZES, largest: LARGEST_ROUNDS}
    sizes = [int(n) for n in sys.argv[3:]] or list(rounds_at)
    print("| engine | n | base / this, whole time | base / this, user time | rounds | peak MiB base, this "
          "| passes base, this |")
    print("|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as scratch:
        for engine in engines:
            for n in sizes:
                ratios, user_ratios, user_seconds, memory, passes = [], [], [], {}, {}
                for round_number in range(rounds_at.get(n, LARGEST_ROUNDS)):
                    order = ("base", "this") if round_number % 2 == 0 else ("this", "base")
                    times, user_times = {}, {}
                    for name in order:
                        run = timed_run(programs[name], engine, n, os.path.join(scratch, name))
                        if run is None:
                            break
                        times[name], user_times[name], memory[name], passes[name] = run
                    if len(times) < 2:
                        break
                    if not filecmp.cmp(os.path.join(scratch, "base"), os.path.join(scratch, "this"), shallow=False):
                        sys.exit(f"{engine} {n}: the two builds' digits differ")
                    ratios.append(times["base"] / times["this"])
                    user_ratios.append(user_times["base"] / max(user_times["this"], 1e-6))
                    user_seconds.append(min(user_times.values()))
                if not ratios:
                    continue
                user_cell = "-"
                if statistics.median(user_seconds) >= USER_TIME_SHORTEST:
                    user_cell = f"{statistics.median(user_ratios):.2f}"
                print(f"| {engine} | {n} | {statistics.median(ratios):.2f} | {user_cell} | "
                      f"{len(ratios)} | {memory['base'] / 1024:.0f}, {memory['this'] / 1024:.0f} | "
                      f"{passes['base']}, {passes['this']} |", flush=True)


if __name__ == "__main__":
    main()
