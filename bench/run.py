"""Times the program's run against the sweeps it replaces and against other programs.

Usage: run.py BUILD_DIR [--largest]   (make bench, make bench-largest)

Every contender computes n! and prints its digits; the digits are checked to
be the same. Each round runs each engine and then every contender once, so
each ratio is taken between runs made side by side; a table shows the median
of each contender's paired ratios, contender time / engine time, so a figure
above 1 means the engine is faster. The engines are the program's run with
each transform kernel that this processor runs (AVX-512, AVX2, portable):
block products through the kernel where faster, and that engine's sweep for
short blocks; each engine's table has the other engines among its
contenders. After every run of 100000 or more, the engines' results are
checked against n! modulo three primes, computed here independently.

Before the tables, the program itself runs n = 1 from banner to exit, paired
with GMP's program for 1: a run that is all start-up.

The median time of every contender at every n goes to BUILD_DIR/bench/times.json,
which plot.py draws. With --largest, one run of the largest number with each
engine next to one run of GMP, its digits compared and its residues checked.

The tables also go, as Markdown, into doc/performance.md, each between the
two marker lines of its section (tables, or largest), replacing what the last
run wrote there.
"""

import datetime
import filecmp
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SMALL = (10000, 20000, 30000, 50000)
LARGE = (100000, 300000, 1000000, 3000000, 10000000)
# Rounds at each size: a run that takes seconds is measured once.
SMALL_ROUNDS = 7
LARGE_ROUNDS = {100000: 3, 300000: 3, 1000000: 3, 3000000: 1, 10000000: 1}
# The long transform's sizes whose cost per butterfly is printed.
TRANSFORM_LOGS = (16, 18, 20, 22)
LARGEST = 14842906
RESIDUE_PRIMES = (2147483647, 2147483629, 2147483587)

ENGINES = {
    "block-avx512": "AVX-512 engine (AVX-512 kernel, vector sweep for short blocks)",
    "block-avx2": "AVX2 engine (AVX2 kernel, portable sweep for short blocks)",
    "block-portable": "portable engine (portable kernel, portable sweep for short blocks)",
}
# An engine as a column of another engine's table.
COLUMN_NAMES = {"block-avx512": "AVX-512 engine", "block-avx2": "AVX2 engine", "block-portable": "portable"}

PERFORMANCE_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "doc", "performance.md")

# Paired runs of n = 1, the program's whole dialogue from banner to exit,
# against GMP's program for 1: the time of a run that is all start-up.
STARTUP_ROUNDS = 41
STARTUP_DIALOGUE = "1\n0\n0\n"  # n = 1, do not save, exit

# A contender whose run takes longer than this runs in the first round only.
SLOW_SECONDS = 10

# Contenders that take minutes beyond these sizes are left out there.
LARGEST_N_RUN = {"plain pass": 30000, "bc": 30000, "python3": 300000, "portable sweep": 300000,
                 "vector sweep": 1000000}


def timed(command, stdin_text=None, env=None, stdout=subprocess.PIPE):
    start = time.perf_counter()
    result = subprocess.run(command, input=stdin_text, stdout=stdout, stderr=subprocess.PIPE, text=True, env=env,
                            check=True)
    seconds = time.perf_counter() - start
    return seconds, (result.stdout.strip() if stdout == subprocess.PIPE else None), result.stderr


def bc_factorial(n):
    script = f"r=1; for(i=2;i<={n};i++) r*=i; r\n"
    seconds, digits, _ = timed(["bc"], script, env=dict(os.environ, BC_LINE_LENGTH="0"))
    return seconds, digits


def python_factorial(n):
    code = f"import math, sys; sys.set_int_max_str_digits(0); print(str(math.factorial({n})))"
    seconds, digits, _ = timed([sys.executable, "-c", code])
    return seconds, digits


def gmp_program(scratch):
    """Builds the GMP contender, or returns None where GMP is not installed."""
    compiler = shutil.which("cc") or shutil.which("gcc")
    program = os.path.join(scratch, "gmp_factorial")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gmp_factorial.c")
    if compiler is None or subprocess.run([compiler, "-O2", source, "-o", program, "-lgmp"],
                                          capture_output=True).returncode != 0:
        return None
    return program


def factorial_residues(n):
    """n! modulo each of RESIDUE_PRIMES, one multiplier at a time."""
    residues = []
    for prime in RESIDUE_PRIMES:
        residue = 1
        for m in range(2, n + 1):
            residue = residue * m % prime
        residues.append(residue)
    return residues


def check_residues(name, n, stderr, expected):
    """Checks the residues that engine_bench printed when asked for them."""
    printed = [int(word) for word in stderr.splitlines()[1].split()]
    if printed != expected:
        sys.exit(f"{name} failed the residue check for {n}: {printed} against {expected}")


def run_statistics(stderr):
    """The passes over the store, the seconds to the last progress line and to the end, and the seconds of the
    program's check of its result after that, of an engine's run."""
    passes, last_line, end, check = stderr.splitlines()[-1].split()
    return int(passes), float(last_line), float(end), float(check)


def timed_to_file(command, path):
    """Runs `command` with its output into `path`: its seconds, standard error and peak resident memory in MB."""
    with open(path, "w") as out:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.PIPE, text=True)
        stderr = process.stderr.read()
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{command} failed with status {process.returncode}")
    return seconds, stderr, usage.ru_maxrss / 1024


def run_engine(program, engine, n, residues):
    """One timed run of `engine` for n; with `residues`, it also prints what check_residues checks."""
    return timed([program, engine, str(n)] + (["residues"] if residues else []))


class Bench:
    def __init__(self, build, scratch):
        self.program = os.path.join(build, "engine_bench")
        self.factorial = os.path.join(build, "factorial")
        self.times_path = os.path.join(build, "bench", "times.json")
        self.engines = [engine for engine in ENGINES
                        if subprocess.run([self.program, engine, "1"], capture_output=True).returncode == 0]
        for engine in ENGINES.keys() - self.engines:
            print(f"(the {ENGINES[engine]} does not run here: left out)")
        gmp = gmp_program(scratch)
        sweep = lambda name: (lambda n: timed([self.program, name, str(n)])[:2])
        contenders = {
            "vector sweep": sweep("vector") if "block-avx512" in self.engines else None,
            "portable sweep": sweep("portable"),
            "plain pass": sweep("plain"),
            "bc": bc_factorial if shutil.which("bc") else None,
            "python3": python_factorial,
            "GMP": (lambda n: timed([gmp, str(n)])[:2]) if gmp else None,
        }
        self.contenders = {name: run for name, run in contenders.items() if run is not None}
        for name in contenders.keys() - self.contenders.keys():
            if name != "vector sweep":
                print(f"({name} is not installed here: left out)")
        self.gmp = gmp
        self.times = {}
        self.check_shares = {}  # {(engine, n): [check seconds / run seconds]}
        self.page = []  # the Markdown of this run's section of doc/performance.md

    def measure(self, sizes, rounds_at, columns):
        """Paired rounds at each size; returns {(engine, n): {contender: [ratios]}} and records times."""
        ratios = {}
        for n in sizes:
            rounds = rounds_at(n)
            expected = factorial_residues(n) if n >= 100000 else None
            running = [name for name in columns if n <= LARGEST_N_RUN.get(name, n)]
            seconds = {name: [] for name in self.engines + running}
            for _ in range(rounds):
                digits = None
                for engine in self.engines:
                    elapsed, their_digits, stderr = run_engine(self.program, engine, n, expected is not None)
                    if expected is not None:
                        check_residues(engine, n, stderr, expected)
                    seconds[engine].append(elapsed)
                    _, _, end, check = run_statistics(stderr)
                    self.check_shares.setdefault((engine, n), []).append(check / end)
                    digits = self.same_digits(engine, n, digits, their_digits)
                for name in running:
                    if seconds[name] and seconds[name][0] > SLOW_SECONDS:
                        continue  # one round is enough for a ratio this large
                    elapsed, their_digits = self.contenders[name](n)
                    seconds[name].append(elapsed)
                    digits = self.same_digits(name, n, digits, their_digits)
            for engine in self.engines:
                ratios[engine, n] = {name: [a / b for a, b in zip(seconds[name], seconds[engine])] for name in running}
                for other in self.engines:
                    ratios[engine, n][COLUMN_NAMES[other]] = [a / b for a, b in zip(seconds[other], seconds[engine])]
            for name, values in seconds.items():
                self.times.setdefault(name, {})[str(n)] = statistics.median(values)
        return ratios

    def same_digits(self, name, n, digits, their_digits):
        if digits is not None and their_digits != digits:
            sys.exit(f"{name} printed other digits than the {self.engines[0]} engine for {n}!")
        return their_digits

    def print_tables(self, title, sizes, rounds, columns, ratios):
        """Prints one table per engine, and adds them to the page in Markdown."""
        heading = (f"{title}: contender time / engine time, median of {rounds} (one round for a"
                   f" contender that takes over {SLOW_SECONDS} s; '-': not run at that n)")
        print("\n" + heading)
        self.page += [heading[0].upper() + heading[1:] + ".", ""]
        for engine in self.engines:
            engine_columns = [COLUMN_NAMES[other] for other in self.engines if other != engine] + columns
            print(f"{ENGINES[engine]}:")
            print(f"{'n':>8} " + " ".join(f"{name:>14}" for name in engine_columns))
            self.page += [f"{ENGINES[engine][0].upper() + ENGINES[engine][1:]}:", "",
                          "| n | " + " | ".join(engine_columns) + " |", "|---" * (len(engine_columns) + 1) + "|"]
            for n in sizes:
                cells = []
                for name in engine_columns:
                    values = ratios[engine, n].get(name)
                    cells.append(f"{statistics.median(values):.2f}x" if values else "-")
                print(f"{n:>8} " + " ".join(f"{cell:>14}" for cell in cells))
                self.page.append(f"| {n} | " + " | ".join(cells) + " |")
            self.page.append("")

    def write_page(self, section):
        """Puts this run's Markdown into its section of doc/performance.md."""
        begin, end = f"<!-- make bench: {section} -->", f"<!-- end of make bench: {section} -->"
        with open(PERFORMANCE_PAGE) as file:
            text = file.read()
        if begin not in text or end not in text:
            sys.exit(f"{PERFORMANCE_PAGE} lacks the marker lines of its section '{section}'")
        machine = f"{processor_name()}, {os.cpu_count()} cores"
        lines = [f"Measured {datetime.date.today().isoformat()} on {machine}, in one run:", ""] + self.page
        before, rest = text.split(begin, 1)
        after = rest.split(end, 1)[1]
        with open(PERFORMANCE_PAGE, "w") as file:
            file.write(before + begin + "\n" + "\n".join(lines).rstrip("\n") + "\n" + end + after)
        print(f"tables written to {os.path.normpath(PERFORMANCE_PAGE)}")

    def save_times(self):
        os.makedirs(os.path.dirname(self.times_path), exist_ok=True)
        recorded = {}
        if os.path.exists(self.times_path):
            with open(self.times_path) as file:
                recorded = json.load(file)
        for name, by_n in self.times.items():
            recorded.setdefault(name, {}).update(by_n)
        with open(self.times_path, "w") as file:
            json.dump(recorded, file, indent=1, sort_keys=True)
        print(f"\ntimes written to {self.times_path}")

    def run_startup(self):
        """The program's run of n = 1, banner to exit, next to GMP's program for 1."""
        if self.gmp is None:
            return
        ratios = []
        for _ in range(STARTUP_ROUNDS):
            gmp_seconds, gmp_digits, _ = timed([self.gmp, "1"])
            seconds, dialogue, _ = timed([self.factorial], STARTUP_DIALOGUE)
            if gmp_digits != "1" or "\n1\n" not in dialogue:
                sys.exit("the run of n = 1 did not print 1!")
            ratios.append(gmp_seconds / seconds)
        line = (f"n = 1, the program from banner to exit: GMP's time for 1 / the program's time ="
                f" {statistics.median(ratios):.2f}x (median of {STARTUP_ROUNDS} paired runs)")
        print("\n" + line)
        self.page += [line + ".", ""]

    def run_tables(self):
        self.run_startup()
        sweeps = [name for name in ("vector sweep", "portable sweep") if name in self.contenders]
        others = [name for name in ("plain pass", "bc", "python3", "GMP") if name in self.contenders]
        ratios = self.measure(SMALL, lambda n: SMALL_ROUNDS, sweeps + others)
        self.print_tables("small n", SMALL, f"{SMALL_ROUNDS} paired rounds", sweeps + others, ratios)
        large_columns = sweeps + [name for name in ("python3", "GMP") if name in self.contenders]
        ratios = self.measure(LARGE, LARGE_ROUNDS.get, large_columns)
        once = min(n for n in LARGE if LARGE_ROUNDS[n] == 1)
        rounds = f"{max(LARGE_ROUNDS.values())} paired rounds, one from {once} on"
        self.print_tables("large n", LARGE, rounds, large_columns, ratios)
        print("(every result of 100000 and more passed the residue check)")
        self.page += ["Every result of 100000 and more passed the residue check.", ""]
        self.print_check_shares(SMALL + LARGE)
        self.run_transform_costs()
        self.write_page("tables")

    def print_check_shares(self, sizes):
        """The program's check of its result against the run it checks, per engine and n."""
        heading = ("The program's check of its result (its residue modulo 2^61 - 1 from the digits and from the"
                   " multipliers), timed in the same process right after the run: check time / run time, median")
        print("\n" + heading)
        columns = [COLUMN_NAMES[engine] for engine in self.engines]
        print(f"{'n':>8} " + " ".join(f"{name:>14}" for name in columns))
        self.page += [heading + ":", "", "| n | " + " | ".join(columns) + " |", "|---" * (len(columns) + 1) + "|"]
        for n in sizes:
            cells = [f"{statistics.median(self.check_shares[engine, n]):.2%}" for engine in self.engines]
            print(f"{n:>8} " + " ".join(f"{cell:>14}" for cell in cells))
            self.page.append(f"| {n} | " + " | ".join(cells) + " |")
        self.page.append("")

    def run_transform_costs(self):
        """The long transform's cost per butterfly at each of TRANSFORM_LOGS, per kernel, against 2^16 points."""
        heading = ("The long transform's cost per butterfly (a forward and an inverse transform), against its cost"
                   f" at 2^{TRANSFORM_LOGS[0]} points")
        print("\n" + heading)
        columns = [f"2^{log}" for log in TRANSFORM_LOGS[1:]]
        self.page += [heading + ":", "", "| kernel | " + " | ".join(columns) + " |", "|---" * (len(columns) + 1) + "|"]
        for engine in self.engines:
            kernel = engine.replace("block-", "transform-")
            costs = [float(timed([self.program, kernel, str(log)])[1]) for log in TRANSFORM_LOGS]
            cells = [f"{cost / costs[0]:.2f}" for cost in costs[1:]]
            print(f"{COLUMN_NAMES[engine]:>14}: " + " ".join(f"{cell:>8}" for cell in cells))
            self.page.append(f"| {COLUMN_NAMES[engine]} | " + " | ".join(cells) + " |")
        self.page.append("")

    def run_largest(self, scratch):
        """One run of the largest number with each engine, next to one run of GMP."""
        expected = factorial_residues(LARGEST)
        theirs = None
        if self.gmp is not None:
            theirs = os.path.join(scratch, "gmp.txt")
            gmp_seconds, _, gmp_memory = timed_to_file([self.gmp, str(LARGEST)], theirs)
            self.times.setdefault("GMP", {})[str(LARGEST)] = gmp_seconds
            print(f"\n{LARGEST}: GMP took {gmp_seconds:.1f} s, peak memory {gmp_memory:.0f} MB")
            binary_seconds, _, _ = timed([self.gmp, str(LARGEST), "binary"])
            print(f"{LARGEST}: GMP's mpz_fac_ui alone, in binary with no decimal digit, took {binary_seconds:.1f} s")
            self.page += [f"GMP took {gmp_seconds:.1f} s, with a peak resident memory of {gmp_memory:.0f} MB;"
                          f" its `mpz_fac_ui` alone, in binary with no decimal digit, took {binary_seconds:.1f} s.", ""]
        else:
            print("(GMP is not installed here: no comparison)")
        for engine in self.engines:
            ours = os.path.join(scratch, "ours.txt")
            seconds, stderr, memory = timed_to_file([self.program, engine, str(LARGEST), "residues"], ours)
            check_residues(engine, LARGEST, stderr, expected)
            passes, last_line, end, check = run_statistics(stderr)
            after = (end - last_line) / end
            self.times.setdefault(engine, {})[str(LARGEST)] = seconds
            print(f"{LARGEST}: {ENGINES[engine]} took {seconds:.1f} s, peak memory {memory:.0f} MB, {passes} passes"
                  f" over the store, {after:.0%} of the run after the last progress line, its own check"
                  f" {check / end:.2%} of the run; residue check passed")
            line = (f"- The {ENGINES[engine]} took {seconds:.1f} s, with a peak resident memory of {memory:.0f} MB,"
                    f" {passes} passes over the store and {after:.0%} of its run after the last progress line;"
                    f" its own check took {check / end:.2%} of its run, and its result passed the residue check")
            if theirs is not None:
                if not filecmp.cmp(ours, theirs, shallow=False):
                    sys.exit(f"GMP printed other digits for {LARGEST}!")
                print(f"  digits the same as GMP's; engine time / GMP time = {seconds / gmp_seconds:.2f}, engine time /"
                      f" GMP's binary factorial alone = {seconds / binary_seconds:.2f}")
                line += (f", and its digits are GMP's; engine time / GMP time = {seconds / gmp_seconds:.2f}, engine"
                         f" time / GMP's binary factorial alone = {seconds / binary_seconds:.2f}")
            self.page.append(line + ".")
        self.write_page("largest")


def processor_name():
    try:
        with open("/proc/cpuinfo") as file:
            for line in file:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.machine()


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        bench = Bench(build, scratch)
        if "--largest" in sys.argv[2:]:
            bench.run_largest(scratch)
        else:
            bench.run_tables()
        bench.save_times()


if __name__ == "__main__":
    main()
