"""Estimates the cycles of the transform's and the sweep's inner loops on ARM and x86-64 servers' cores.

Usage: loop_cycles.py SOURCE_DIR BUILD_DIR   (make loop-cycles; BUILD_DIR holds a Release engine_bench)

No ARM machine is at hand, so this times nothing: it compiles the NEON and
the portable kernel and the digit store with the cross compiler and the
flags of the arm64 build (Release), takes each inner loop that the compiler
made (a block of instructions that branches back to its own start) and asks
llvm-mca for the cycles an iteration takes in the steady state on each core
of CORES. Those are estimates of the instruction schedule from LLVM's model
of each core, not timings: the loads are taken to hit the first-level cache.

Each loop is named by what it does and found by the instructions it holds
(PAIRS); the cost is per butterfly for the transform's loops (a butterfly
takes two values and gives two), per limb for the conversions from the
store's digits, and per iteration for the sweep (one limb through every
stage). The table compares the NEON kernel's loops with the
portable ones that they replace, beside the floor that the NEON loops'
vector multiplies set, and goes, as Markdown, into doc/performance.md
between the markers of its section.

The second table does the same for the x86-64 kernels, from this machine's
g++: each kernel's level loops, forward and inverse, per butterfly on
X86_CORES, each beside the floor its own vector multiplies set there, and
each engine's butterfly as this machine runs it (engine_bench), into the
markers of its own section.
"""

import os
import re
import subprocess
import sys
import tempfile

CROSS_COMPILER = "aarch64-linux-gnu-g++"
LLVM_MCA = "/usr/lib/llvm-19/bin/llvm-mca"
# The arm64 build's flags for the program's code (CMake's Release).
FLAGS = ["-O3", "-DNDEBUG", "-std=c++20", "-DFACTORIAL_NEON"]
CORES = ("neoverse-n1", "neoverse-v1", "neoverse-v2")
CORE_NAMES = {"neoverse-n1": "Neoverse N1", "neoverse-v1": "Neoverse V1", "neoverse-v2": "Neoverse V2"}
ITERATIONS = 1000

PERFORMANCE_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "doc", "performance.md")
BEGIN_MARKER = "<!-- loop-cycles: begin -->"
END_MARKER = "<!-- loop-cycles: end -->"


def demangled(symbol):
    return subprocess.run(["c++filt", symbol], capture_output=True, text=True, check=True).stdout.strip()


def functions(assembly):
    """The instructions and labels of each function of `assembly`, by demangled name."""
    result, name = {}, None
    for line in assembly.splitlines():
        match = re.match(r"^(_Z\w+):$", line)
        if match:
            name = demangled(match.group(1))
            result[name] = []
        elif name is not None:
            if line.startswith("\t.size"):
                name = None
            else:
                result[name].append(line)
    return result


def arm_branch_target(line):
    """The label an arm64 conditional or plain branch goes to, or None."""
    branch = re.match(r"^\s+(b\.?[a-z]*|cbnz|cbz|tbnz|tbz)\s+(.*)$", line)
    return branch.group(2).split(",")[-1].strip() if branch else None


def x86_branch_target(line):
    """The label an x86-64 conditional jump goes to, or None."""
    jump = re.match(r"^\s+(j[a-z]+)\s+(\.L\w+)$", line)
    return jump.group(2) if jump and jump.group(1) != "jmp" else None


def inner_loops(body, branch_target=arm_branch_target):
    """The loops of a function that are one block each: their instructions, in order."""
    loops, labels = [], {}
    for index, line in enumerate(body):
        label = re.match(r"^(\.L\w+):", line)
        if label:
            labels[label.group(1)] = index
        target = branch_target(line)
        if target in labels:
            block = body[labels[target] + 1:index + 1]
            if not any(re.match(r"^\.L\w+:", item) for item in block):
                loops.append([item for item in block if item.startswith("\t") and not item.startswith("\t.")])
    return loops


def mnemonics(loop):
    return [instruction.split()[0] for instruction in loop]


def stored_values(loop):
    """The 32-bit values a loop's iteration stores: q registers of 4, pairs of 8, st4 of 16."""
    count = 0
    for instruction in loop:
        parts = instruction.split()
        if parts[0] == "str" and parts[1].startswith("q"):
            count += 4
        elif parts[0] == "stp" and parts[1].startswith("q"):
            count += 8
        elif parts[0] == "st4":
            count += 16
    return count


# Each row: the loop's name, the file and function (demangled, a prefix)
# that hold it, what picks it out among the function's loops, how many
# levels an iteration takes, and the work of an iteration from its loop.
def transform_loop(name, source, function, picks, levels):
    return {"name": name, "source": source, "function": function, "picks": picks,
            "work": lambda loop: stored_values(loop) // 2 * levels}


def slot_steps(loop):
    """The steps of a loop's pointers: its adds of a constant to a register, and its post-indexed accesses."""
    for instruction in loop:
        step = re.match(r"^\s+add\s+(x\d+), \1, (\d+)$", instruction) or re.search(r"\], (\d+)$", instruction)
        if step:
            yield int(step.groups()[-1])


def conversion_loop(source, function, limb_digits):
    """A conversion's loop, the longest of its function's (picks None). Its work is the limbs an iteration
    takes: the step of its pointer into the store's slots, the one pointer that steps by whole limbs' slots."""
    limb_bytes = 4 * limb_digits

    def limbs(loop):
        steps = [step // limb_bytes for step in slot_steps(loop) if step % limb_bytes == 0]
        if not steps:
            sys.exit(f"no step of whole limbs in the loop of {function}: the compiler's code has changed;"
                     " update CONVERSIONS")
        return max(steps)
    return {"name": None, "source": source, "function": function, "picks": None, "work": limbs}


def has(mnemonic, times=None):
    return lambda loop: (mnemonics(loop).count(mnemonic) == times) if times else mnemonic in mnemonics(loop)


def lacks(mnemonic):
    return lambda loop: mnemonic not in mnemonics(loop)


def all_of(*tests):
    return lambda loop: all(test(loop) for test in tests)


NEON = "src/kernel/arm/neon_kernel.cpp"
PORTABLE = "src/kernel/portable_kernel.cpp"
STORE = "src/store/digit_store.cpp"
NEON_NAMESPACE = "neon::(anonymous namespace)::"
PORTABLE_NAMESPACE = "(anonymous namespace)::"
NEON_FORWARD = NEON_NAMESPACE + "forward("
NEON_INVERSE = NEON_NAMESPACE + "inverse_of_product("
PORTABLE_FORWARD = PORTABLE_NAMESPACE + "forward("
PORTABLE_INVERSE = PORTABLE_NAMESPACE + "inverse_of_product("

# The NEON loop beside the portable loop it replaces, per butterfly.
PAIRS = [
    ("forward levels",
     transform_loop("two levels", NEON, NEON_FORWARD, has("sqrdmulh", 4), 2),
     transform_loop("one level", PORTABLE, PORTABLE_FORWARD, all_of(has("umull2", 1), lacks("ld4")), 1)),
    ("forward, last two levels",
     transform_loop("lane shuffles", NEON, NEON_FORWARD, has("zip1"), 2),
     transform_loop("ld4 / st4", PORTABLE, PORTABLE_FORWARD, has("ld4"), 2)),
    ("inverse levels",
     transform_loop("two levels", NEON, NEON_INVERSE, all_of(has("sqrdmulh", 4), lambda loop: len(loop) < 70), 2),
     transform_loop("one level", PORTABLE, PORTABLE_INVERSE, all_of(has("umull2", 1), lambda loop: len(loop) < 30), 1)),
]

# The conversions from the store's digits to limbs, per limb: the NEON
# kernel's beside the portable kernel's, of the same name. The conversions
# back are the portable kernel's in both.
CONVERSIONS = [
    ("digits to limbs", "read_limbs(", 7),
    ("digits to wide limbs' residues", "read_wide_residues(", 10),
]
PAIRS += [(name, conversion_loop(NEON, NEON_NAMESPACE + function, digits),
           conversion_loop(PORTABLE, PORTABLE_NAMESPACE + function, digits))
          for name, function, digits in CONVERSIONS]

# The portable sweep's main loop (multiply_by), the longest of its loops:
# one limb through every stage of the pipeline. Both engines run it.
SWEEP = {"name": "the portable sweep", "source": STORE, "function": "multiply_by(", "picks": None}


def compiled(source_dir, source):
    with tempfile.NamedTemporaryFile(suffix=".s") as output:
        subprocess.run([CROSS_COMPILER, *FLAGS, "-I", os.path.join(source_dir, "src"), "-S", "-o",
                        output.name, os.path.join(source_dir, source)], check=True)
        return functions(open(output.name).read())


def loops_of(compiled_sources, source, function):
    """The one-block loops of the functions of `source` whose names begin with `function`."""
    return [loop for name, body in compiled_sources[source].items() if name.startswith(function)
            for loop in inner_loops(body)]


def the_loop(compiled_sources, row):
    """The loop a row picks, or the longest of its function's where it picks None."""
    loops = loops_of(compiled_sources, row["source"], row["function"])
    if row["picks"] is None and loops:
        return max(loops, key=len)
    found = [loop for loop in loops if row["picks"] and row["picks"](loop)]
    if len(found) != 1:
        sys.exit(f"expected one loop '{row['name']}' in {row['function']}, found {len(found)}: the compiler's code"
                 " has changed; update PAIRS")
    return found[0]


# The vector multiplies: on each of these cores they have pipes of their own
# (one of two on N1, two of four on V1 and V2), so the cycles a loop's
# multiplies take there, side by side, bound the loop's.
MULTIPLIES = ("mul", "mls", "mla", "umull", "umull2", "umlal", "umlal2", "sqdmulh", "sqrdmulh")
COPIES = 16


def multiplies_of(loop):
    return [instruction for instruction in loop
            if instruction.split()[0] in MULTIPLIES and instruction.split()[1].startswith("v")]


def independent_copies(instruction):
    """COPIES of a vector instruction with the same arrangements, none waiting on another: each writes a register
    of its own and reads registers that none writes."""
    mnemonic, operands = instruction.split(None, 1)
    parts = [operand.strip() for operand in operands.split(",")]
    copies = []
    for copy in range(COPIES):
        renamed = [re.sub(r"^v\d+", f"v{16 + copy}" if index == 0 else f"v{index}", operand)
                   for index, operand in enumerate(parts)]
        copies.append(f"\t{mnemonic}\t" + ", ".join(renamed))
    return copies


def multiplies_floor(loop, core):
    """The cycles an iteration of `loop` takes at least on `core`: its vector multiplies' reciprocal throughputs
    added up."""
    return sum(cycles_per_iteration(independent_copies(instruction), core) / COPIES
               for instruction in multiplies_of(loop))


def cycles_per_iteration(loop, core):
    result = subprocess.run([LLVM_MCA, "-mtriple=aarch64-linux-gnu", f"-mcpu={core}", f"-iterations={ITERATIONS}"],
                            input="\n".join(loop) + "\n", capture_output=True, text=True, check=True)
    return int(re.search(r"Total Cycles:\s+(\d+)", result.stdout).group(1)) / ITERATIONS


def described(row, loop):
    """A loop as its table cell names it: what its iteration takes, and its length."""
    if row["name"] is None:
        limbs = row["work"](loop)
        return f"{limbs} limb{'' if limbs == 1 else 's'} an iteration ({len(loop)} instructions)"
    return f"{row['name']} ({len(loop)} instructions)"


def report(source_dir):
    sources = {source: compiled(source_dir, source) for source in (NEON, PORTABLE, STORE)}
    lines = [f"llvm-mca (LLVM 19) estimates, cycles per butterfly (or per limb, for the conversions), of the"
             f" loops that {CROSS_COMPILER} -O3 makes;"
             " NEON / portable is their ratio, and the last figure the least that the NEON loop's vector multiplies take"
             " on the core's multiply pipes, over the portable loop: no loop that makes the same products with them"
             " runs faster.", "",
             "| loop | NEON kernel's | portable kernel's | " + " | ".join(
                 f"{CORE_NAMES[core]}: NEON, portable, NEON / portable, multiplies' floor / portable"
                 for core in CORES) + " |",
             "|---|---|---|" + "---|" * len(CORES)]
    for name, neon_row, portable_row in PAIRS:
        neon_loop, portable_loop = the_loop(sources, neon_row), the_loop(sources, portable_row)
        cells = []
        for core in CORES:
            neon = cycles_per_iteration(neon_loop, core) / neon_row["work"](neon_loop)
            portable = cycles_per_iteration(portable_loop, core) / portable_row["work"](portable_loop)
            floor = multiplies_floor(neon_loop, core) / neon_row["work"](neon_loop)
            cells.append(f"{neon:.2f}, {portable:.2f}, {neon / portable:.2f}, {floor / portable:.2f}")
        lines.append(f"| {name} | {described(neon_row, neon_loop)} | {described(portable_row, portable_loop)} | "
                     + " | ".join(cells) + " |")
    sweep = the_loop(sources, SWEEP)
    cells = [f"{cycles_per_iteration(sweep, core):.2f} an iteration, the same code, 1.00, -" for core in CORES]
    lines.append(f"| sweep | {SWEEP['name']} | {described(SWEEP, sweep)} | "
                 + " | ".join(cells) + " |")
    return "\n".join(lines)


# The x86-64 kernels, from this machine's g++ with the x86-64 build's flags:
# each kernel's level loops beside the floor that its vector multiplies set,
# on three x86-64 server cores, and each engine's butterfly as measured here.
X86_COMPILER = "g++"
X86_FLAGS = ["-O3", "-DNDEBUG", "-std=c++20", "-ffp-contract=off", "-DFACTORIAL_SIMD"]
X86_CORES = ("znver3", "znver4", "znver5", "sapphirerapids")
X86_CORE_NAMES = {"znver3": "Zen 3", "znver4": "Zen 4", "znver5": "Zen 5", "sapphirerapids": "Sapphire Rapids"}
X86_BEGIN_MARKER = "<!-- loop-cycles x86-64: begin -->"
X86_END_MARKER = "<!-- loop-cycles x86-64: end -->"
X86_COPIES = 12  # of a multiply for its throughput: each writes one of xmm4 to xmm15, which none reads
# The kernels: their source, the engine that runs them (for the measured butterfly) and its name.
X86_KERNELS = [
    ("portable kernel (plain C++)", "src/kernel/portable_kernel.cpp", None),
    ("SSE2 kernel", "src/kernel/x86/sse2_kernel.cpp", "portable"),
    ("AVX2 kernel", "src/kernel/x86/avx2_kernel.cpp", "avx2"),
    ("AVX-512 kernel", "src/kernel/x86/avx512_kernel.cpp", "avx512"),
]


def x86_stored_values(loop):
    """The 32-bit values an iteration stores: a register stored to memory, by its width."""
    count = 0
    for instruction in loop:
        store = re.match(r"^\s+\S*mov\S*\s+(%\w+), .*\(", instruction)
        if store:
            register = store.group(1)
            count += {"%z": 16, "%y": 8, "%x": 4}.get(register[:2], 1 if register.startswith("%e") else 2)
    return count


def x86_multiplies(loop):
    return [instruction for instruction in loop
            if re.match(r"^\s+v?p(mul|madd52)", instruction)]


def x86_independent_copies(instruction):
    """X86_COPIES of a vector multiply, none waiting on another: the last operand, which it writes, one of
    xmm4 to xmm15 (or their ymm and zmm) for each, the others registers 0 to 3, which none writes."""
    mnemonic, operands = instruction.split(None, 1)
    parts = re.split(r",\s*(?![^()]*\))", operands)
    copies = []
    for copy in range(X86_COPIES):
        renamed = [re.sub(r"%([xyz])mm\d+", rf"%\1mm{4 + copy}" if index == len(parts) - 1 else rf"%\1mm{index}",
                          part) for index, part in enumerate(parts)]
        copies.append(f"\t{mnemonic}\t" + ", ".join(renamed))
    return copies


def x86_cycles_per_iteration(loop, core):
    """The cycles an iteration of `loop` takes on `core`, or None where the core lacks its instructions."""
    result = subprocess.run([LLVM_MCA, "-mtriple=x86_64-linux-gnu", f"-mcpu={core}", f"-iterations={ITERATIONS}"],
                            input="\n".join(loop) + "\n", capture_output=True, text=True)
    if result.returncode != 0:
        if "unsupported instruction" in result.stderr:
            return None
        sys.exit(f"llvm-mca failed on {core}: {result.stderr}")
    return int(re.search(r"Total Cycles:\s+(\d+)", result.stdout).group(1)) / ITERATIONS


def x86_multiplies_floor(loop, core):
    return sum(x86_cycles_per_iteration(x86_independent_copies(instruction), core) / X86_COPIES
               for instruction in x86_multiplies(loop))


def x86_cell(loop, core, butterflies):
    """A core's cell: the loop's cycles per butterfly and its multiplies' floor, or "-" where the core lacks
    the loop's instructions."""
    cycles = x86_cycles_per_iteration(loop, core)
    if cycles is None:
        return "-"
    return f"{cycles / butterflies:.2f}, {x86_multiplies_floor(loop, core) / butterflies:.2f}"


def x86_level_loop(compiled_source, function):
    """A kernel's level loop in `function` (forward or inverse_of_product), with the levels an iteration
    takes: the loop that stores the most values where it takes two levels (the shortest of those, for the
    inverse, whose last pass also reduces), else the shortest one-level loop of vector multiplies."""
    loops = [loop for name, body in compiled_source.items() if name.startswith(function)
             for loop in inner_loops(body, x86_branch_target) if x86_multiplies(loop)]
    most = max(x86_stored_values(loop) for loop in loops)
    widest = [loop for loop in loops if x86_stored_values(loop) == most]
    if most >= 32:
        return min(widest, key=len), 2
    one_level = [loop for loop in loops if x86_stored_values(loop) == 8]
    if not one_level:
        sys.exit(f"no level loop found in {function}: the compiler's code has changed; update x86_level_loop")
    return min(one_level, key=len), 1


def measured_butterfly(build_dir, engine):
    """This machine's nanoseconds per butterfly of a 2^16-point forward and inverse transform."""
    program = os.path.join(build_dir, "engine_bench")
    result = subprocess.run([program, f"transform-{engine}", "16"], capture_output=True, text=True)
    return float(result.stdout) if result.returncode == 0 else None


def x86_report(source_dir, build_dir):
    lines = [f"llvm-mca (LLVM 19) estimates, cycles per butterfly, of the level loops that {X86_COMPILER} -O3 makes"
             " for x86-64, each beside the floor its vector multiplies set on the core (their reciprocal throughputs"
             " added up): no loop that makes the same products with them runs faster. Last, each engine's"
             " butterfly measured on this machine (`engine_bench transform-ENGINE 16`: a forward and an inverse"
             " transform of 2^16 points, every loop of them, in ns). \"-\": the core lacks the loop's instructions.", "",
             "| kernel | loop | " + " | ".join(f"{X86_CORE_NAMES[core]}: loop, floor" for core in X86_CORES)
             + " | measured here, ns |",
             "|---|---|" + "---|" * len(X86_CORES) + "---|"]
    for kernel, source, engine in X86_KERNELS:
        with tempfile.NamedTemporaryFile(suffix=".s") as output:
            subprocess.run([X86_COMPILER, *X86_FLAGS, "-I", os.path.join(source_dir, "src"), "-S", "-o", output.name,
                            os.path.join(source_dir, source)], check=True)
            compiled_source = functions(open(output.name).read())
        measured = measured_butterfly(build_dir, engine) if engine else None
        for direction, function in (("forward", "forward("), ("inverse", "inverse_of_product(")):
            loop, levels = x86_level_loop({name.split("::")[-1]: body for name, body in compiled_source.items()},
                                          function)
            butterflies = x86_stored_values(loop) // 2 * levels
            cells = [x86_cell(loop, core, butterflies) for core in X86_CORES]
            what = f"{direction}, {'two levels' if levels == 2 else 'one level'} ({len(loop)} instructions)"
            shown = "" if direction == "inverse" else "-" if measured is None else f"{measured:.2f}"
            lines.append(f"| {kernel} | {what} | " + " | ".join(cells) + f" | {shown} |")
    return "\n".join(lines)


def write_between(page, begin, end, table):
    if begin not in page or end not in page:
        sys.exit(f"{PERFORMANCE_PAGE} lacks the marker lines {begin} and {end}")
    before, rest = page.split(begin, 1)
    return before + begin + "\n" + table + "\n" + end + rest.split(end, 1)[1]


def main():
    source_dir, build_dir = sys.argv[1], sys.argv[2]
    table = report(source_dir)
    x86_table = x86_report(source_dir, build_dir)
    print(table + "\n\n" + x86_table)
    page = open(PERFORMANCE_PAGE).read()
    page = write_between(write_between(page, BEGIN_MARKER, END_MARKER, table), X86_BEGIN_MARKER, X86_END_MARKER,
                         x86_table)
    with open(PERFORMANCE_PAGE, "w") as out:
        out.write(page)


if __name__ == "__main__":
    main()
