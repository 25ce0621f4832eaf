"""Draws the times that run.py recorded: seconds against n, log-log, a line per engine and contender.

Usage: plot.py TIMES_JSON PICTURE_PNG   (make bench and make bench-largest run it, with Debian's matplotlib)
"""

import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

LABELS = {
    "block-avx512": "the program, AVX-512 kernel",
    "block-avx2": "the program, AVX2 kernel",
    "block-portable": "the program, portable kernel",
    "vector sweep": "vector sweep (before)",
    "portable sweep": "portable sweep (before)",
    "plain pass": "straightforward pass",
    "bc": "GNU bc",
    "python3": "python3 math.factorial + str",
    "GMP": "GMP mpz_fac_ui + mpz_out_str",
}


def main():
    with open(sys.argv[1]) as file:
        times = json.load(file)
    figure, axes = plt.subplots(figsize=(8, 5.5))
    for name, label in LABELS.items():
        if name not in times:
            continue
        points = sorted((int(n), seconds) for n, seconds in times[name].items())
        axes.plot([n for n, _ in points], [seconds for _, seconds in points], marker="o", label=label)
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xlabel("n")
    axes.set_ylabel("seconds for n! and all its digits (whole process)")
    axes.set_title("Time against n, one machine, one run of make bench and make bench-largest")
    axes.grid(True, which="both", linewidth=0.3)
    axes.legend(fontsize="small")
    figure.tight_layout()
    figure.savefig(sys.argv[2], dpi=100)
    print(f"picture written to {sys.argv[2]}")


if __name__ == "__main__":
    main()
