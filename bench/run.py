"""Times the program's run against the sweeps it replaces and against other programs.

Usage: run.py BUILD_DIR   (make bench)

Every contender computes n! and prints its digits; the digits are checked to
be the same. Each round runs each engine and then every contender once, so
each ratio is taken between runs made side by side; a table shows the median
of each contender's paired ratios, contender time / engine time, so a figure
above 1 means the engine is faster. The engines are the program's run with
each transform kernel that this processor runs (AVX-512, AVX2, portable):
block products through the kernel where faster, and that engine's sweep for
short blocks; each engine's table has the other engines among its
contenders. After every run of 100000 or more, the engines' results are
checked against n! modulo the residue check's primes, computed here
independently.

Before the tables, the program itself runs n = 1 from banner to exit, paired
with GMP's program for 1: a run that is all start-up.

What is printed goes, as Markdown, into doc/performance.md too, between the
two marker lines of its tables' section, replacing what the last run wrote
there. The figures a user reads (the largest number, the README's table and
picture) are summary.py's. The largest number and the residue check's primes are asked
of engine_bench (`engine_bench constants`), and every run's measurements are
read from the key=value lines it writes on standard error.
"""

import datetime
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


def key_values(text):
    """The key=value lines of `text` as a dict of strings; other lines are left out."""
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


def registry_engines(program, constants):
    """The engines of the program's registry that run here, fastest first, as {mode: name} ("block-avx2":
    "AVX2 engine"), from what `engine_bench constants` printed (`constants`); says which do not run."""
    engines = {}
    for entry in constants["engines"].split():
        short_name, name = entry.split(":", 1)
        if subprocess.run([program, f"block-{short_name}", "1"], capture_output=True).returncode == 0:
            engines[f"block-{short_name}"] = f"{name} engine"
        else:
            print(f"(the {name} engine does not run here: left out)")
    return engines


def timed(command, stdin_text=None, env=None):
    """Runs `command`: its seconds, its standard output stripped, and its standard error."""
    start = time.perf_counter()
    result = subprocess.run(command, input=stdin_text, capture_output=True, text=True, env=env, check=True)
    seconds = time.perf_counter() - start
    return seconds, result.stdout.strip(), result.stderr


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


def factorial_residues(n, primes):
    """n! modulo each of `primes`, one multiplier at a time."""
    residues = []
    for prime in primes:
        residue = 1
        for m in range(2, n + 1):
            residue = residue * m % prime
        residues.append(residue)
    return residues


def cpuinfo_fields():
    """The fields of the first processor in /proc/cpuinfo; empty where there is none."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as file:
            for line in file:
                if not line.strip():
                    break
                key, _, value = line.partition(":")
                fields[key.strip()] = value.strip()
    except OSError:
        pass
    return fields


# AMD's processor families, and the models of family 25 that are Zen 4; the rest of family 25 is Zen 3.
AMD_GENERATIONS = {23: "Zen or Zen 2", 25: "Zen 3", 26: "Zen 5"}
ZEN_4_MODELS = set(range(0x10, 0x20)) | set(range(0x60, 0x80)) | set(range(0xA0, 0xB0))


def processor_name():
    """This processor as the tables name it: its model, with its generation where the vendor is AMD."""
    fields = cpuinfo_fields()
    name = fields.get("model name", platform.machine() + " processor")
    family, model = int(fields.get("cpu family", "0")), int(fields.get("model", "0"))
    if fields.get("vendor_id") == "AuthenticAMD" and family in AMD_GENERATIONS:
        generation = AMD_GENERATIONS[family]
        if family == 23:
            generation = "Zen 2" if model >= 0x30 else "Zen"
        elif family == 25 and model in ZEN_4_MODELS:
            generation = "Zen 4"
        name = f"{name} of the {generation} generation"
    return f"an {name}"


def processor_label(engines):
    """processor_name() with its family and model and which of the program's vector engines it runs
    (`engines`, the modes of registry_engines)."""
    fields = cpuinfo_fields()
    if "block-avx512" in engines:
        features = "AVX-512 with IFMA"
    elif "block-avx2" in engines:
        features = "AVX2, no AVX-512" if "avx512f" not in fields.get("flags", "").split() else \
            "AVX2; AVX-512 without IFMA or VBMI"
    else:
        features = "no vector engine"
    return f"{processor_name()} (family {fields.get('cpu family', '?')}, model {fields.get('model', '?')}; {features})"


class Report:
    """What a run prints, written once: each line and table goes to the console as text and to the page as
    Markdown."""

    def __init__(self):
        self.page = []

    def line(self, text):
        print("\n" + text)
        self.page += [text, ""]

    def table(self, heading, columns, rows):
        """A heading, then a table whose first column is `columns[0]`; rows are lists of cells, as text."""
        print(f"\n{heading}")
        widths = [max(len(str(cell)) for cell in column) for column in zip(columns, *rows)]
        for row in [columns] + rows:
            print("  ".join(f"{cell:>{width}}" for cell, width in zip(row, widths)))
        self.page += [heading, "", "| " + " | ".join(columns) + " |", "|---" * len(columns) + "|"]
        self.page += ["| " + " | ".join(row) + " |" for row in rows] + [""]

    def write_page(self, section, processor):
        """Puts this run's Markdown, measured on `processor`, into its section of doc/performance.md."""
        begin, end = f"<!-- make bench: {section} -->", f"<!-- end of make bench: {section} -->"
        with open(PERFORMANCE_PAGE) as file:
            text = file.read()
        if begin not in text or end not in text:
            sys.exit(f"{PERFORMANCE_PAGE} lacks the marker lines of its section '{section}'")
        lines = [f"Measured {datetime.date.today().isoformat()} on {processor}, each run one thread:", ""]
        before, rest = text.split(begin, 1)
        after = rest.split(end, 1)[1]
        with open(PERFORMANCE_PAGE, "w") as file:
            file.write(before + begin + "\n" + "\n".join(lines + self.page).rstrip("\n") + "\n" + end + after)
        print(f"\ntables written to {os.path.normpath(PERFORMANCE_PAGE)}")


class Bench:
    def __init__(self, build, scratch):
        self.program = os.path.join(build, "engine_bench")
        self.factorial = os.path.join(build, "factorial")
        constants = key_values(subprocess.run([self.program, "constants"], capture_output=True, text=True,
                                              check=True).stdout)
        self.largest = int(constants["largest"])
        self.residue_primes = [int(prime) for prime in constants["residue_primes"].split()]
        self.names = registry_engines(self.program, constants)
        self.engines = list(self.names)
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
        self.check_shares = {}  # {(engine, n): [check seconds / run seconds]}
        self.report = Report()

    def run_engine(self, engine, n, expected_residues):
        """One timed run of `engine` for n: its seconds, digits and measurements; with expected residues, the
        result's residues are asked for and checked."""
        words = ["residues"] if expected_residues else []
        seconds, digits, stderr = timed([self.program, engine, str(n)] + words)
        measured = key_values(stderr)
        if expected_residues:
            self.check_residues(engine, n, measured, expected_residues)
        return seconds, digits, measured

    @staticmethod
    def check_residues(engine, n, measured, expected):
        printed = [int(word) for word in measured["residues"].split()]
        if printed != expected:
            sys.exit(f"{engine} failed the residue check for {n}: {printed} against {expected}")

    def measure(self, sizes, rounds_at, columns):
        """Paired rounds at each size; returns {(engine, n): {contender: [ratios]}}."""
        ratios = {}
        for n in sizes:
            expected = factorial_residues(n, self.residue_primes) if n >= 100000 else None
            running = [name for name in columns if n <= LARGEST_N_RUN.get(name, n)]
            seconds = {name: [] for name in self.engines + running}
            for _ in range(rounds_at(n)):
                digits = None
                for engine in self.engines:
                    elapsed, their_digits, measured = self.run_engine(engine, n, expected)
                    seconds[engine].append(elapsed)
                    self.check_shares.setdefault((engine, n), []).append(
                        float(measured["check_seconds"]) / float(measured["end_seconds"]))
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
                    ratios[engine, n][self.names[other]] = [a / b for a, b in zip(seconds[other], seconds[engine])]
        return ratios

    def same_digits(self, name, n, digits, their_digits):
        if digits is not None and their_digits != digits:
            sys.exit(f"{name} printed other digits than the {self.engines[0]} engine for {n}!")
        return their_digits

    def report_ratios(self, title, sizes, rounds, columns, ratios):
        """One table per engine: each contender's median ratio at each n."""
        self.report.line(f"{title}: contender time / engine time, median of {rounds} (one round for a contender"
                         f" that takes over {SLOW_SECONDS} s; '-': not run at that n).")
        for engine in self.engines:
            engine_columns = [self.names[other] for other in self.engines if other != engine] + columns
            rows = []
            for n in sizes:
                cells = [ratios[engine, n].get(name) for name in engine_columns]
                rows.append([str(n)] + [f"{statistics.median(values):.2f}x" if values else "-" for values in cells])
            self.report.table(f"{self.names[engine][0].upper() + self.names[engine][1:]}:", ["n"] + engine_columns, rows)

    def report_check_shares(self, sizes):
        """The program's check of its result against the run it checks, per engine and n."""
        rows = [[str(n)] + [f"{statistics.median(self.check_shares[engine, n]):.2%}" for engine in self.engines]
                for n in sizes]
        self.report.table("The program's check of its result (its residue modulo 2^61 - 1 from the digits and from"
                          " the multipliers), timed in the same process right after the run: check time / run time,"
                          " median:", ["n"] + [self.names[engine] for engine in self.engines], rows)

    def report_transform_costs(self):
        """The long transform's cost per butterfly at each of TRANSFORM_LOGS, per kernel, against 2^16 points."""
        rows = []
        for engine in self.engines:
            kernel = engine.replace("block-", "transform-")
            costs = [float(timed([self.program, kernel, str(log)])[1]) for log in TRANSFORM_LOGS]
            rows.append([self.names[engine]] + [f"{cost / costs[0]:.2f}" for cost in costs[1:]])
        self.report.table("The long transform's cost per butterfly (a forward and an inverse transform), against its"
                          f" cost at 2^{TRANSFORM_LOGS[0]} points:",
                          ["kernel"] + [f"2^{log}" for log in TRANSFORM_LOGS[1:]], rows)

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
        self.report.line(f"n = 1, the program from banner to exit: GMP's time for 1 / the program's time ="
                         f" {statistics.median(ratios):.2f}x (median of {STARTUP_ROUNDS} paired runs).")

    def run_tables(self):
        self.run_startup()
        sweeps = [name for name in ("vector sweep", "portable sweep") if name in self.contenders]
        others = [name for name in ("plain pass", "bc", "python3", "GMP") if name in self.contenders]
        ratios = self.measure(SMALL, lambda n: SMALL_ROUNDS, sweeps + others)
        self.report_ratios("Small n", SMALL, f"{SMALL_ROUNDS} paired rounds", sweeps + others, ratios)
        large_columns = sweeps + [name for name in ("python3", "GMP") if name in self.contenders]
        ratios = self.measure(LARGE, LARGE_ROUNDS.get, large_columns)
        once = min(n for n in LARGE if LARGE_ROUNDS[n] == 1)
        rounds = f"{max(LARGE_ROUNDS.values())} paired rounds, one from {once} on"
        self.report_ratios("Large n", LARGE, rounds, large_columns, ratios)
        self.report.line("Every result of 100000 and more passed the residue check.")
        self.report_check_shares(SMALL + LARGE)
        self.report_transform_costs()
        self.report.write_page("tables", processor_label(self.engines))


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        bench = Bench(build, scratch)
        bench.run_tables()


if __name__ == "__main__":
    main()
