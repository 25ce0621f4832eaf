"""Draws the times of one run of summary.py: seconds against n, log-log, a line per engine and GMP.

Usage: plot.py SUMMARY_JSON PICTURE_PNG   (make bench-summary runs it, with Debian's matplotlib)
"""

import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

LABELS = {
    "block-avx512": "the program, AVX-512 engine",
    "block-avx2": "the program, AVX2 engine",
    "block-portable": "the program, portable engine",
    "GMP": "GMP mpz_fac_ui + mpz_out_str",
}


def main():
    with open(sys.argv[1]) as file:
        summary = json.load(file)
    times = summary["times"]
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
    axes.set_title(f"Measured {summary['date']} on {summary['processor']}", fontsize="small")
    axes.grid(True, which="both", linewidth=0.3)
    axes.legend(fontsize="small")
    figure.tight_layout()
    figure.savefig(sys.argv[2], dpi=100)
    print(f"picture written to {sys.argv[2]}")


if __name__ == "__main__":
    main()
