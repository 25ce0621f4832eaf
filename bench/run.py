"""Times both sweeps of the program against the straightforward pass and other programs.

Usage: run.py BUILD_DIR [ROUNDS]   (make bench runs it)

Every contender computes n! and prints its digits; the digits are checked to
be the same. Each round runs each engine and then every contender once, so
each ratio is taken between runs made side by side; a table shows the median
of each contender's paired ratios, contender time / engine time, so a figure
above 1 means the engine is faster. The vector sweep's table is left out
where the processor cannot run it.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = (10000, 20000, 30000, 50000)


def timed(command, stdin_text=None, env=None):
    start = time.perf_counter()
    result = subprocess.run(command, input=stdin_text, capture_output=True, text=True, env=env, check=True)
    return time.perf_counter() - start, result.stdout.strip()


def bc_factorial(n):
    script = f"r=1; for(i=2;i<={n};i++) r*=i; r\n"
    return timed(["bc"], script, env=dict(os.environ, BC_LINE_LENGTH="0"))


def python_factorial(n):
    code = f"import math, sys; sys.set_int_max_str_digits(0); print(str(math.factorial({n})))"
    return timed([sys.executable, "-c", code])


def gmp_program(scratch):
    """Builds the GMP contender, or returns None where GMP is not installed."""
    compiler = shutil.which("cc") or shutil.which("gcc")
    program = os.path.join(scratch, "gmp_factorial")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gmp_factorial.c")
    if compiler is None or subprocess.run([compiler, "-O2", source, "-o", program, "-lgmp"],
                                          capture_output=True).returncode != 0:
        return None
    return program


def cycles_per_digit_operation(command, digit_operations):
    """Cycles per digit operation from perf stat, or None where perf cannot count cycles."""
    if shutil.which("perf") is None:
        return None
    result = subprocess.run(["perf", "stat", "-x", ",", "-e", "cycles"] + command, capture_output=True, text=True)
    for line in result.stderr.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2].startswith("cycles") and fields[0].isdigit():
            return int(fields[0]) / digit_operations
    return None


ENGINES = {
    "portable": "portable sweep (every processor)",
    "vector": "vector sweep (x86-64 with AVX-512F, BW, IFMA and VBMI)",
}


def main():
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    program = os.path.join(build, "engine_bench")
    engines = [engine for engine in ENGINES
               if subprocess.run([program, engine, "1"], capture_output=True).returncode == 0]
    for engine in ENGINES.keys() - engines:
        print(f"(the {ENGINES[engine]} does not run here: left out)")
    with tempfile.TemporaryDirectory() as scratch:
        gmp = gmp_program(scratch)
        contenders = {
            "plain pass": lambda n: timed([program, "plain", str(n)]),
            "bc": bc_factorial if shutil.which("bc") else None,
            "python3": python_factorial,
            "GMP": (lambda n: timed([gmp, str(n)])) if gmp else None,
        }
        present = {name: run for name, run in contenders.items() if run is not None}
        for name in contenders.keys() - present.keys():
            print(f"({name} is not installed here: left out)")
        # The other engine is a contender of its own in each engine's table.
        columns = {engine: list(present) + [other for other in engines if other != engine] for engine in engines}
        ratios = {(engine, n): {name: [] for name in columns[engine]} for engine in engines for n in SIZES}
        runners = {engine: (lambda n, e=engine: timed([program, e, str(n)])) for engine in engines} | present
        for n in SIZES:
            for _ in range(rounds):
                seconds = {}
                digits = None
                for name, run in runners.items():
                    seconds[name], their_digits = run(n)
                    if digits is not None and their_digits != digits:
                        sys.exit(f"{name} printed other digits than the {engines[0]} sweep for {n}!")
                    digits = their_digits
                for engine in engines:
                    for name in columns[engine]:
                        ratios[engine, n][name].append(seconds[name] / seconds[engine])
        print(f"ratios: contender time / engine time, median of {rounds} paired rounds")
        for engine in engines:
            print(f"{ENGINES[engine]}:")
            print(f"{'n':>7} " + " ".join(f"{name:>12}" for name in columns[engine]))
            for n in SIZES:
                print(f"{n:>7} " + " ".join(f"{statistics.median(ratios[engine, n][name]):>11.2f}x"
                                            for name in columns[engine]))
        report_cycles(program, engines)


def report_cycles(program, engines):
    n = SIZES[-1]
    plain = subprocess.run([program, "plain", str(n)], capture_output=True, text=True, check=True)
    digit_operations = int(plain.stderr.split()[0])
    figures = {mode: cycles_per_digit_operation([program, mode, str(n)], digit_operations)
               for mode in ["plain"] + engines}
    if None in figures.values():
        print("(perf stat cannot count cycles on this machine: no cycles per digit operation)")
        return
    print(f"cycles per digit operation at n = {n} (digits touched summed over the straightforward passes):")
    for mode, figure in figures.items():
        print(f"  {mode}: {figure:.3f}")


if __name__ == "__main__":
    main()
