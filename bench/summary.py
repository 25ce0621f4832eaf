"""Measures what a run takes on this machine, and writes every figure a user reads from that one run.

Usage: summary.py BUILD_DIR   (make bench-summary; some minutes, most of them GMP's runs of the largest number)

Each of the program's engines that this processor runs (`engine_bench`, the program's run without its
dialogue), and GMP (its C program with `mpz_fac_ui` and `mpz_out_str`), computes n! at each of SIZES as a
whole process with its digits sent to /dev/null; a cell is the median of the rounds' times. A round runs
GMP and then every engine, each round starting with the next engine, so that the ratios are taken between
runs made side by side and each engine follows GMP, which leaves less memory freed than an engine takes
(fresh memory costs the system more where no process has just freed it), in as many rounds as the others. A first,
untimed round writes every result to a file, compares its digits with GMP's and takes each run's peak
memory (through /usr/bin/time, a small parent, since a child forked by this script starts out with the
script's own resident size). At the largest number GMP's `mpz_fac_ui` alone, in binary with no decimal
digit, runs in the same rounds. Then the program itself, its whole dialogue from banner to exit, runs each
of DIALOGUE_SIZES paired with GMP's program for the same n: the runs a user waits for most, which start-up
dominates. Memory is in MiB (2^20 bytes).

From that one run it writes:
- the README's figures (between its `make bench-summary` marker lines),
- the manual page's sentence on run times (between its marker comments),
- this machine's block of the summary that opens doc/performance.md (a block a machine, headed by its
  processor; the blocks of other machines stay as they were),
- doc/performance.png, the times against n, drawn by plot.py from BUILD_DIR/bench/summary.json.
"""

import filecmp
import json
import os
import statistics
import subprocess
import sys
import tempfile
import textwrap
import time

import run
from against import USER_TIME_SHORTEST

SIZES = {10000: 12, 100000: 12, 1000000: 6, 10000000: 3}  # n: timed rounds
LARGEST_ROUNDS = 3
DIALOGUE_SIZES = {1: 41, 10000: 21, 100000: 21}  # n: paired runs of the program's dialogue and GMP's program
README_SIZES = (100000, 1000000, 10000000)  # the README's rows before the largest number's
MANUAL_SIZES = (1000000, 10000000)  # the manual page's figures before the largest number's


SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
README = os.path.join(SOURCE, "README.md")
MANUAL_PAGE = os.path.join(SOURCE, "doc", "factorial.1")
PERFORMANCE_PAGE = os.path.join(SOURCE, "doc", "performance.md")
PICTURE = os.path.join(SOURCE, "doc", "performance.png")
PAGE_WIDTH = 105


def measured_run(command, output_path, stdin_text=None):
    """Runs `command` with its output to `output_path`: its seconds, user seconds and standard error."""
    with open(output_path, "wb") as out, tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdin=subprocess.PIPE if stdin_text is not None else subprocess.DEVNULL,
                                   stdout=out, stderr=errors)
        if stdin_text is not None:
            process.stdin.write(stdin_text.encode())
            process.stdin.close()
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        errors.seek(0)
        stderr = errors.read().decode()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} failed with status {os.waitstatus_to_exitcode(status)}: {stderr}")
    return seconds, usage.ru_utime, stderr


def peak_memory(command, output_path, stdin_text=None):
    """Runs `command` under /usr/bin/time with its output to `output_path`: its peak resident MiB."""
    with tempfile.NamedTemporaryFile("r") as report:
        measured_run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, output_path, stdin_text)
        return int(report.read().split()[-1]) / 1024


def seconds_text(seconds):
    """Seconds to two significant figures, or to the millisecond below a tenth."""
    if seconds >= 10:
        return f"{seconds:.0f}"
    if seconds >= 1:
        return f"{seconds:.1f}"
    if seconds >= 0.1:
        return f"{seconds:.2f}"
    return f"{seconds:.3f}"


def mib_text(mib):
    return f"{mib:.0f}" if mib >= 10 else f"{mib:.1f}"


def listed(items):
    """'a', 'a and b', 'a, b and c'."""
    return items[0] if len(items) == 1 else ", ".join(items[:-1]) + " and " + items[-1]


def paragraph(text):
    return textwrap.wrap(text, PAGE_WIDTH, break_on_hyphens=False)


def table(header, rows):
    """A Markdown table: `header` and `rows` are lists of cells."""
    return (["| " + " | ".join(header) + " |", "|---" * len(header) + "|"]
            + ["| " + " | ".join(row) + " |" for row in rows])


class Summary:
    def __init__(self, build, scratch):
        self.bench = os.path.join(build, "engine_bench")
        self.program = os.path.join(build, "factorial")
        self.scratch = scratch
        constants = run.key_values(subprocess.run([self.bench, "constants"], capture_output=True, text=True,
                                                  check=True).stdout)
        self.largest = int(constants["largest"])
        self.sizes = {**SIZES, self.largest: LARGEST_ROUNDS}
        self.names = run.registry_engines(self.bench, constants)
        self.engines = list(self.names)
        self.gmp = run.gmp_program(scratch)
        if self.gmp is None:
            sys.exit("GMP is not installed here (Debian's libgmp-dev): nothing to compare with")
        self.processor = run.processor_label(self.engines)
        self.processor_name = run.processor_name()
        self.date = time.strftime("%Y-%m-%d")
        self.times = {}  # {contender: {n: [seconds]}}
        self.user_times = {}  # {contender: {n: [user seconds]}}
        self.memory = {}  # {contender: {n: MiB}}
        self.digit_counts = {}  # {n: digits of n!}
        self.reports = {}  # {engine: [engine_bench's measurements at the largest number]}
        self.dialogue = {}  # {n: [GMP's seconds / the program's]}
        self.dialogue_memory = {}  # {n: (the program's MiB, GMP's MiB)}

    def path(self, name):
        return os.path.join(self.scratch, name)

    def check_digits(self, n):
        """The untimed round: every engine's digits for n against GMP's, and each run's peak memory."""
        self.memory.setdefault("GMP", {})[n] = peak_memory([self.gmp, str(n)], self.path("gmp.txt"))
        self.digit_counts[n] = os.path.getsize(self.path("gmp.txt")) - 1
        for engine in self.engines:
            self.memory.setdefault(engine, {})[n] = peak_memory([self.bench, engine, str(n)], self.path("ours.txt"))
            if not filecmp.cmp(self.path("ours.txt"), self.path("gmp.txt"), shallow=False):
                sys.exit(f"the {self.names[engine]} printed other digits than GMP for {n}!")
        print(f"{n}: every engine's digits are GMP's", flush=True)

    def record(self, name, n, seconds, user_seconds):
        self.times.setdefault(name, {}).setdefault(n, []).append(seconds)
        self.user_times.setdefault(name, {}).setdefault(n, []).append(user_seconds)

    def time_size(self, n, rounds):
        for round_number in range(rounds):
            shift = round_number % len(self.engines)
            for name in ["GMP"] + self.engines[shift:] + self.engines[:shift]:
                if name == "GMP":
                    self.record("GMP", n, *measured_run([self.gmp, str(n)], os.devnull)[:2])
                    if n == self.largest:
                        self.record("GMP binary", n, *measured_run([self.gmp, str(n), "binary"], os.devnull)[:2])
                    continue
                seconds, user_seconds, stderr = measured_run([self.bench, name, str(n)], os.devnull)
                self.record(name, n, seconds, user_seconds)
                if n == self.largest:
                    self.reports.setdefault(name, []).append(run.key_values(stderr))
        cells = ", ".join(f"{name} {seconds_text(self.median_time(name, n))} s" for name in self.engines + ["GMP"])
        print(f"{n}: {cells}", flush=True)

    def time_dialogue(self, n, rounds):
        """The program's dialogue for n from banner to exit, paired with GMP's program for n."""
        dialogue = f"{n}\n0\n0\n"
        self.dialogue_memory[n] = (peak_memory([self.program], os.devnull, dialogue),
                                   peak_memory([self.gmp, str(n)], os.devnull))
        ratios = []
        for _ in range(rounds):
            seconds = measured_run([self.program], os.devnull, dialogue)[0]
            ratios.append(measured_run([self.gmp, str(n)], os.devnull)[0] / seconds)
        self.dialogue[n] = ratios
        print(f"{n}, the whole dialogue: GMP's time / the program's {statistics.median(ratios):.2f}", flush=True)

    def measure(self):
        for n in self.sizes:
            self.check_digits(n)
        for n, rounds in self.sizes.items():
            self.time_size(n, rounds)
        for n, rounds in DIALOGUE_SIZES.items():
            self.time_dialogue(n, rounds)

    def median_time(self, name, n):
        return statistics.median(self.times[name][n])

    def median_user_time(self, name, n):
        return statistics.median(self.user_times[name][n])

    def fastest(self):
        """The engine the program chooses here."""
        return self.engines[0]

    def size_name(self, n):
        return f"{n}, the largest" if n == self.largest else str(n)

    # What is written.

    def time_table(self, sizes, median, shortest=0.0):
        """`median` seconds of each engine and of GMP at each of `sizes`, "-" where they are below `shortest`."""
        names = self.engines + ["GMP"]

        def cell(seconds):
            return "-" if seconds < shortest else seconds_text(seconds) + " s"

        return table(["n"] + [self.names.get(name, name) for name in names],
                     [[self.size_name(n)] + [cell(median(name, n)) for name in names] for n in sizes])

    def largest_sentence(self):
        n, fastest = self.largest, self.fastest()
        shares = [f"the {self.names[engine]} {self.median_time(engine, n) / self.median_time('GMP', n):.2f}"
                  for engine in self.engines]
        shares[0] = shares[0].replace(" engine ", " engine takes ", 1) + " of GMP's time"
        binary = self.median_time("GMP binary", n) / self.median_time(fastest, n)
        return (f"So at the largest number {listed(shares)}; GMP's factorial alone, in binary with no decimal"
                f" digit, takes {binary:.2f} times as long as the {self.names[fastest]}'s whole run.")

    def dialogue_sentence(self):
        ratios = [f"{statistics.median(ratios):.2f} for {n}" for n, ratios in self.dialogue.items()]
        runs = listed([str(len(ratios)) for ratios in self.dialogue.values()])
        return (f"The program's whole dialogue, from banner to exit with its output to /dev/null, against GMP's"
                f" program for the same n, GMP's time / the program's (above 1: the program is faster):"
                f" {listed(ratios)} (medians of {runs} paired runs; at these sizes most of either is the start of a"
                " process).")

    def memory_sentence(self):
        fastest = self.fastest()
        small = [f"{mib_text(ours)} MiB for n = {n}" for n, (ours, _) in self.dialogue_memory.items()]
        large = [f"{mib_text(self.memory[fastest][n])} MiB for {n}" for n in MANUAL_SIZES + (self.largest,)]
        store = self.digit_counts[self.largest] * 4 / 2**20
        return (f"At its peak the program holds {listed(small)}, and a run of the {self.names[fastest]}"
                f" {listed(large)} (the largest number), of which the store's four bytes a digit take"
                f" {store:.0f} MiB; the other engines take the same within a MiB.")

    def readme_block(self):
        rows = README_SIZES + (self.largest,)
        return (paragraph(f"Measured {self.date} on {self.processor} by `make bench-summary`, one thread: the time"
                          " of a whole run, from start to the last digit written to /dev/null, the median of three"
                          " runs or more, with each engine this processor runs, and GMP's for the same n (its C"
                          " program with `mpz_fac_ui` and `mpz_out_str`, which works in binary and converts to"
                          " decimal once at the end):")
                + [""] + self.time_table(rows, self.median_time)
                + [""] + paragraph(self.largest_sentence()) + [""] + paragraph(self.dialogue_sentence())
                + [""] + paragraph(self.memory_sentence()))

    def manual_lines(self):
        """The manual page's sentence on run times, a clause a line."""
        lines = [f"Measured {self.date} on {self.processor_name},"]
        for index, engine in enumerate(self.engines):
            code = self.names[engine].replace(" engine", " code")
            figures = [seconds_text(self.median_time(engine, n)) for n in MANUAL_SIZES + (self.largest,)]
            if index == 0:
                lines += [f"with the {code} {MANUAL_SIZES[0]} takes about {figures[0]} seconds,",
                          f"{MANUAL_SIZES[1]} about {figures[1]} and the largest number about {figures[2]};"]
            else:
                lines.append(f"with the {code} {figures[0]}, {figures[1]} and {figures[2]} seconds;")
        lines[-1] = lines[-1][:-1] + "."
        lines.append(f"GMP's factorial program takes {seconds_text(self.median_time('GMP', self.largest))} seconds"
                     " there for the largest number.")
        return lines

    def performance_block(self):
        """This machine's block of doc/performance.md's summary."""
        sizes = list(self.sizes)
        rounds = listed([f"{rounds} at {n}" for n, rounds in self.sizes.items()])
        engine_columns = [self.names[engine] for engine in self.engines]
        lines = [f"### {self.processor[0].upper()}{self.processor[1:]}", ""]
        lines += paragraph(f"Measured {self.date} by `make bench-summary`, one thread, every run a whole process"
                           " with its digits sent to /dev/null. A cell is the median of the rounds' times"
                           f" (rounds: {rounds}); every engine's digits were compared with GMP's at every n in a"
                           " first round, which is not timed.")
        lines += [""] + self.time_table(sizes, self.median_time)
        lines += [""] + paragraph("User time, the processor time in the program itself, which the system's handing"
                                  " out of fresh memory does not swing (the same rounds; \"-\" where it is below"
                                  f" {USER_TIME_SHORTEST} s, too few of the clock ticks by which the kernel splits a"
                                  " run's time between the program and the system to tell):")
        lines += [""] + self.time_table(sizes, self.median_user_time, USER_TIME_SHORTEST)
        lines += ["", "GMP's time / the engine's (above 1: the program is faster):", ""]
        lines += table(["n"] + engine_columns,
                       [[self.size_name(n)] + [f"{self.median_time('GMP', n) / self.median_time(engine, n):.2f}"
                                               for engine in self.engines] for n in sizes])
        lines += ["", "Peak resident memory, MiB:", ""]
        lines += table(["n"] + engine_columns + ["GMP"],
                       [[self.size_name(n)] + [mib_text(self.memory[name][n]) for name in self.engines + ["GMP"]]
                        for n in sizes])
        lines += [""] + paragraph(self.largest_sentence() + " At the largest number, the medians of its rounds:")
        lines.append("")
        for engine in self.engines:
            reports = self.reports[engine]
            end = [float(report["end_seconds"]) for report in reports]
            after = statistics.median((e - float(r["last_line_seconds"])) / e for e, r in zip(end, reports))
            check = statistics.median(float(r["check_seconds"]) / e for e, r in zip(end, reports))
            lines += textwrap.wrap(f"- the {self.names[engine]}: {reports[0]['store_passes']} passes over the"
                                   f" store, {after:.0%} of its run after its last progress line, and its own check"
                                   f" of the result {check:.1%} of the run;", PAGE_WIDTH, subsequent_indent="  ")
        lines[-1] = lines[-1][:-1] + "."
        lines += [""] + paragraph("The program's whole dialogue, banner to exit, against GMP's program for the same n"
                                  " (output to /dev/null; the program runs the"
                                  f" {self.names[self.fastest()]} here):")
        lines += [""] + table(["n", "GMP's time / the program's, median of paired runs", "runs",
                               "peak MiB, the program", "peak MiB, GMP"],
                              [[str(n), f"{statistics.median(ratios):.2f}", str(len(ratios)),
                                mib_text(self.dialogue_memory[n][0]), mib_text(self.dialogue_memory[n][1])]
                               for n, ratios in self.dialogue.items()])
        return lines

    def save_times(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        medians = {name: {str(n): statistics.median(values) for n, values in by_n.items()}
                   for name, by_n in self.times.items() if name != "GMP binary"}
        with open(path, "w") as file:
            json.dump({"processor": self.processor, "date": self.date, "times": medians}, file, indent=1)
        return path


def replace_between(path, begin, end, lines):
    """Puts `lines` between the marker lines `begin` and `end` of the file at `path`."""
    with open(path) as file:
        text = file.read()
    if begin not in text or end not in text:
        sys.exit(f"{path} lacks the marker lines {begin!r} and {end!r}")
    before, rest = text.split(begin, 1)
    after = rest.split(end, 1)[1]
    with open(path, "w") as file:
        file.write(before + begin + "\n" + "\n".join(lines) + "\n" + end + after)
    print(f"written: {os.path.relpath(path, SOURCE)}")


def replace_machine_block(path, block):
    """Puts this machine's block first in doc/performance.md's summary, in place of the block of the same
    heading; the other machines' blocks stay."""
    begin, end = "<!-- make bench-summary: machines -->", "<!-- end of make bench-summary: machines -->"
    with open(path) as file:
        inside = file.read().split(begin, 1)[1].split(end, 1)[0]
    blocks = ["### " + part.strip("\n") for part in inside.split("\n### ")[1:]]
    kept = [part for part in blocks if part.splitlines()[0] != block[0]]
    replace_between(path, begin, end, block + [line for part in kept for line in ["", part]])


def main():
    build = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        summary = Summary(build, scratch)
        summary.measure()
    replace_between(README, "<!-- make bench-summary: begin -->", "<!-- make bench-summary: end -->",
                    summary.readme_block())
    replace_between(MANUAL_PAGE, '.\\" make bench-summary: begin', '.\\" make bench-summary: end',
                    summary.manual_lines())
    replace_machine_block(PERFORMANCE_PAGE, summary.performance_block())
    times = summary.save_times(os.path.join(build, "bench", "summary.json"))
    subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "bench", "plot.py"), times, PICTURE], check=True)


if __name__ == "__main__":
    main()
