"""End-to-end tests: run the real program through pipes and compare bytes.

Usage: dialogue_test.py PATH_TO_FACTORIAL [unittest arguments]
A program built for another processor runs through the command in EMULATOR (for example
"qemu-aarch64 -L /usr/aarch64-linux-gnu"), if set.
"""

import concurrent.futures
import math
import os
import pty
import pwd
import re
import select
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.set_int_max_str_digits(0)

PROGRAM = None  # set from the command line
EMULATOR = shlex.split(os.environ.get("EMULATOR", ""))


def command(program=None):
    """The command that runs `program`, the program under test unless given."""
    return EMULATOR + [program or PROGRAM]

BANNER = "Factorial!\nMade by Quennvald - Written in C++\n\n\n"
PROMPT = "Enter number to work out: (0 to exit)\n\n"
NOT_A_NUMBER = "That's not a number; "
NEGATIVE = "Negative numbers have no factorial; "
TOO_BIG = "Too big, the largest number is 14842906; "
DONE = "\n\nDone...\n"
QUESTION = "\n\nDo you want to save? 1 0r 0\n"
DECLINED = "\n\nNot saving...\n"
NO_NAME_GIVEN = "\n\nNot saved! No file name was given\n"
NOT_SAVING = QUESTION + DECLINED
NAME_PROMPT = "\n\nEnter file name to output, Remember to include file extension\n"
SAVED = QUESTION + NAME_PROMPT + "\n\nSaved!\n"
NO_NAME = QUESTION + NAME_PROMPT + NO_NAME_GIVEN
TIME_SENTENCE = re.compile(r"\nIt took \d+ seconds or \d+ minutes or \d+ hours\n\n")


def time_sentence(seconds=0):
    return f"\nIt took {seconds} seconds or {seconds // 60} minutes or {seconds // 3600} hours\n\n"


def not_saved(name, reason):
    return QUESTION + NAME_PROMPT + f"\n\nNot saved! Could not write {name}: {reason}\n"


def request(n, offer=NOT_SAVING):
    """A prompt answered by n: the run, the save offer's dialogue and the main loop's closing line."""
    progress = "".join(f" - Times: {m}\n" for m in range(10000, n + 1, 10000))
    return (PROMPT + progress + "\n\n\n Print loop begin: \n\n" + str(math.factorial(n)) + "\n Print loop Done \n"
            + time_sentence() + offer + "\n Factorial loop done \n" + DONE)


def result_file(n):
    """The 13 lines of a saved result for n that took no measurable time."""
    digits = str(math.factorial(n))
    return ("*****  FACTORIAL!! PROGRAM *****\n" + "*" * 32 + "\nBy Quennvald\n\n" + f"Factorial of - {n} - Is:\n\n\n"
            + digits + "\n\n" + "*" * 18 + f"\nThere are {len(digits)} digits." + time_sentence())


def run_program(input_text, cwd=None, timeout=120):
    """Runs the program on input_text in cwd, or in a fresh scratch directory."""
    if cwd is None:
        with tempfile.TemporaryDirectory() as scratch:
            return run_program(input_text, scratch, timeout)
    return subprocess.run(command(), input=input_text.encode(), capture_output=True, timeout=timeout, cwd=cwd)


def mask_times(text):
    return TIME_SENTENCE.sub("\nIt took (masked)\n\n", text)


class DialogueTest(unittest.TestCase):
    def check_dialogue(self, name, input_text, expected, status=0, masked=False, cwd=None):
        result = run_program(input_text, cwd)
        output = result.stdout.decode()
        if masked:
            output, expected = mask_times(output), mask_times(expected)
        self.assertEqual(output, expected, f"case: {name}")
        self.assertEqual(result.returncode, status, f"case: {name}")
        self.assertEqual(result.stderr, b"", f"case: {name}")

    def test_dialogues(self):
        cases = [
            ("one request, not saved", "5\n0\n0\n", BANNER + request(5) + PROMPT),
            ("zero ends at once", "0\n", BANNER + PROMPT),
            ("not a number, then 4", "abc\n4\n0\n0\n", BANNER + PROMPT + NOT_A_NUMBER + request(4) + PROMPT),
            ("leading blanks", "   7\n0\n0\n", BANNER + request(7) + PROMPT),
            ("empty lines first", "\n\n7\n0\n0\n", BANNER + request(7) + PROMPT),
            ("CR LF line ends", "6\r\n0\r\n0\r\n", BANNER + request(6) + PROMPT),
            ("leading zero is decimal", "010\n0\n0\n", BANNER + request(10) + PROMPT),
            ("0x1A reads 0 and ends", "0x1A\n5\n", BANNER + PROMPT),
            ("abc 5 is rejected whole", "abc 5\n0\n", BANNER + PROMPT + NOT_A_NUMBER + PROMPT),
            ("eleven nines", "99999999999\n0\n", BANNER + PROMPT + NOT_A_NUMBER + PROMPT),
            ("negative", "-3\n0\n", BANNER + PROMPT + NEGATIVE + PROMPT),
            ("negative, rest of line dropped", "-3 5\n0\n", BANNER + PROMPT + NEGATIVE + PROMPT),
            ("too big", "14842907\n0\n", BANNER + PROMPT + TOO_BIG + PROMPT),
            ("largest int is too big", "2147483647\n0\n", BANNER + PROMPT + TOO_BIG + PROMPT),
            ("second request starts again from 1", "5\n0\n3\n0\n0\n", BANNER + request(5) + request(3) + PROMPT),
            ("two numbers on a line answer the question", "5 0\n0\n", BANNER + request(5) + PROMPT),
            ("12abc runs 12, abc declines and is rejected", "12abc\n0\n",
             BANNER + request(12) + PROMPT + NOT_A_NUMBER + PROMPT),
            ("end of input at the first prompt", "", BANNER + PROMPT),
            ("end of input at the save question", "5\n", BANNER + request(5) + PROMPT),
            ("end of input after a number with no line end", "5", BANNER + request(5) + PROMPT),
            ("end of input at the file name", "5\n1\n", BANNER + request(5, NO_NAME) + PROMPT),
            ("end of input after a declined save", "5\n0\n", BANNER + request(5) + PROMPT),
            ("end of input in the not-a-number recovery", "abc", BANNER + PROMPT + NOT_A_NUMBER),
            ("end of input after a rejected line", "abc\n", BANNER + PROMPT + NOT_A_NUMBER + PROMPT),
            ("end of input after a negative", "-3", BANNER + PROMPT + NEGATIVE),
        ]
        for name, input_text, expected in cases:
            with self.subTest(name):
                self.check_dialogue(name, input_text, expected)

    def test_progress_lines(self):
        # Up to 10100 the run is one stride; 10101 is two, 1 to 5050 and the
        # rest; 20000 and 20200 end strides at 10000 and 10100, and 80000
        # strides at 10000, 20000 and 40000, each with its progress lines
        # written before it.
        for n in (9999, 10000, 10100, 10101, 20000, 20200, 80000):
            with self.subTest(n=n):
                self.check_dialogue(f"progress for {n}", f"{n}\n0\n0\n", BANNER + request(n) + PROMPT, masked=True)

    def test_failed_standard_output_ends_with_status_1(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(command(), input=b"5\n0\n", stdout=full, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"factorial: standard output could not be written\n")

    def test_prompt_is_visible_while_the_program_waits(self):
        with subprocess.Popen(command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE) as process:
            try:
                seen = read_until(process.stdout.fileno(), (BANNER + PROMPT).encode(), timeout=10)
                self.assertEqual(seen, (BANNER + PROMPT).encode())
                process.stdin.write(b"0\n")
                process.stdin.close()
                self.assertEqual(process.wait(timeout=10), 0)
            finally:
                process.kill()

    def test_progress_line_reaches_a_terminal_before_the_run_ends(self):
        pid, terminal = pty.fork()
        if pid == 0:
            os.execvp(command()[0], command())
        try:
            read_until(terminal, PROMPT.replace("\n", "\r\n").encode(), timeout=10)
            # The largest number, so that the run is still going when the first line has been read, however
            # loaded the machine; it is killed then, long before its listing. A fast run may have written more
            # progress lines by then.
            os.write(terminal, b"14842906\n")
            seen = read_until(terminal, b" - Times: 10000\r\n", timeout=60)
            self.assertIn(b" - Times: 10000\r\n", seen)
            self.assertNotIn(b"Print loop begin", seen)
        finally:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            os.close(terminal)


class SaveOfferTest(unittest.TestCase):
    """Each case runs in a fresh scratch directory and compares the console and the file byte for byte."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)
        self.directory = self.scratch.name

    def converse(self, input_text):
        result = run_program(input_text, self.directory)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        return result.stdout.decode()

    def read(self, name):
        with open(os.path.join(self.directory, name), encoding="ascii", newline="") as file:
            return file.read()

    def files(self):
        return sorted(os.listdir(self.directory))

    def test_road_of_one_request(self):
        output = self.converse("5\n1\nout.txt\n0\n")
        self.assertEqual(output, BANNER + request(5, SAVED) + PROMPT)
        self.assertEqual(self.read("out.txt"), result_file(5))
        self.assertEqual(self.files(), ["out.txt"])

    def test_answers_that_save(self):
        for answer in ("1", "7", "-1", "+1"):
            with self.subTest(answer=answer):
                output = self.converse(f"6\n{answer}\nr{answer}.txt\n0\n")
                self.assertEqual(output, BANNER + request(6, SAVED) + PROMPT)
                self.assertEqual(self.read(f"r{answer}.txt"), result_file(6))

    def test_answers_that_do_not_save(self):
        cases = [
            ("zero", "6\n0\n0\n", BANNER + request(6) + PROMPT),
            ("not a number, then the main loop rejects it", "6\nno\n0\n",
             BANNER + request(6) + PROMPT + NOT_A_NUMBER + PROMPT),
            ("eleven nines leave no name to read", "6\n99999999999\n0\n",
             BANNER + request(6, NO_NAME) + PROMPT + NOT_A_NUMBER + PROMPT),
        ]
        for name, input_text, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.converse(input_text), expected)
                self.assertEqual(self.files(), [])

    def test_answer_and_name_on_one_line(self):
        for input_text in ("4\n1 out.txt\n0\n", "4\n1out.txt\n0\n", "4 1 out.txt 0\n"):
            with self.subTest(input=input_text):
                self.assertEqual(self.converse(input_text), BANNER + request(4, SAVED) + PROMPT)
                self.assertEqual(self.read("out.txt"), result_file(4))

    def test_name_with_a_blank_saves_the_first_word(self):
        output = self.converse("4\n1\nmy file.txt\n0\n")
        self.assertEqual(output, BANNER + request(4, SAVED) + PROMPT + NOT_A_NUMBER + PROMPT)
        self.assertEqual(self.files(), ["my"])
        self.assertEqual(self.read("my"), result_file(4))

    def test_existing_file_is_replaced(self):
        with open(os.path.join(self.directory, "out.txt"), "w") as file:
            file.write("an older and much longer text\n" * 1000)
        self.converse("3\n1\nout.txt\n0\n")
        self.assertEqual(self.read("out.txt"), result_file(3))

    def test_failures_are_reported_and_nothing_claims_success(self):
        os.mkdir(os.path.join(self.directory, "folder"))
        cases = [
            ("folder", "Is a directory"),
            ("missing/out.txt", "No such file or directory"),
            ("/sys/out.txt", "Permission denied"),  # read-only even for root
            ("/dev/full", "No space left on device"),  # fails only when the buffer is flushed
        ]
        for name, reason in cases:
            with self.subTest(name):
                output = self.converse(f"5\n1\n{name}\n0\n")
                self.assertEqual(output, BANNER + request(5, not_saved(name, reason)) + PROMPT)
        self.assertEqual(self.files(), ["folder"])
        self.assertEqual(os.listdir(os.path.join(self.directory, "folder")), [])


class FileSizeLimitTest(unittest.TestCase):
    """The result file is cut off at every byte by a file size limit: each cut must be reported, and must leave
    the directory as it was before the save."""

    OLD_TEXT = "an older result, which a failed save must leave as it was\n" * 3
    OLD_MODE = 0o640

    def cut_save(self, limit, old_file):
        """Saves 25! under a file size limit of `limit` bytes in a fresh directory, holding the old file if
        old_file; returns the console output and what the directory holds afterwards: name -> (text, mode)."""
        with tempfile.TemporaryDirectory() as scratch:
            if old_file:
                write_text(os.path.join(scratch, "out.txt"), self.OLD_TEXT, self.OLD_MODE)
            # No preexec_fn: it is not safe while other threads run. This process ignores SIGXFSZ, and with
            # restore_signals off the program inherits that, so a write beyond the limit fails instead of
            # killing it.
            result = subprocess.run(["prlimit", f"--fsize={limit}:{limit}"] + command(), input=b"25\n1\nout.txt\n0\n",
                                    capture_output=True, timeout=60, cwd=scratch, restore_signals=False)
            self.assertEqual(result.returncode, 0, f"limit {limit}")
            left = {name: (read_text(os.path.join(scratch, name)), file_mode(os.path.join(scratch, name)))
                    for name in os.listdir(scratch)}
        return result.stdout.decode(), left

    def check_every_cut(self, old_file):
        complete = result_file(25)
        limits = range(len(complete) + 1)
        before = {"out.txt": (self.OLD_TEXT, self.OLD_MODE)} if old_file else {}
        for limit, (output, left) in zip(limits, in_parallel(lambda limit: self.cut_save(limit, old_file), limits)):
            with self.subTest(limit=limit):
                if limit < len(complete):
                    self.assertEqual(output, BANNER + request(25, not_saved("out.txt", "File too large")) + PROMPT)
                    self.assertEqual(left, before)
                else:
                    self.assertEqual(output, BANNER + request(25, SAVED) + PROMPT)
                    self.assertEqual(left, {"out.txt": (complete, self.OLD_MODE if old_file else plain_create_mode())})

    def test_every_cut_of_a_new_file_is_reported_and_leaves_no_file(self):
        self.check_every_cut(old_file=False)

    def test_every_cut_of_a_replacement_leaves_the_old_file(self):
        self.check_every_cut(old_file=True)


@unittest.skipIf(EMULATOR, "an emulator's own memory counts against the limit")
@unittest.skipIf(os.environ.get("SANITIZED"), "a sanitizer's shadow memory counts against the limit")
class AddressSpaceLimitTest(unittest.TestCase):
    """The program reserves its memory as it starts: under an address-space limit too small for it, it says so in
    one line on standard error, writes nothing to standard output and ends with status 1; under one that fits, it
    runs as without a limit."""

    REFUSED = re.compile(r"factorial: cannot reserve (\d+) MiB for the digit store and its scratch: "
                         r"Cannot allocate memory\n")
    MIB = 1 << 20

    def run_limited(self, limit_mib, input_text):
        limit = limit_mib * self.MIB
        return subprocess.run(["prlimit", f"--as={limit}:{limit}"] + command(), input=input_text.encode(),
                              capture_output=True, timeout=120)

    def test_a_limit_too_small_for_the_store_is_answered_in_one_line(self):
        result = self.run_limited(300, "5\n0\n")
        self.assertEqual(result.stdout, b"")
        self.assertRegex(result.stderr.decode(), f"^{self.REFUSED.pattern}$")
        self.assertEqual(result.returncode, 1)

    def test_a_limit_that_fits_runs_as_before(self):
        needed = int(self.REFUSED.fullmatch(self.run_limited(300, "0\n").stderr.decode()).group(1))
        # What the program's image, the C library and the stack take beside the reservation: about 10 MiB.
        result = self.run_limited(needed + 64, "5\n0\n100000\n0\n0\n")
        self.assertEqual(result.stdout.decode(), BANNER + request(5) + request(100000) + PROMPT)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)


class ReplacementTest(unittest.TestCase):
    """What a save leaves in place of the name: modes, links, and names that are not plain files."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.addCleanup(self.scratch.cleanup)
        self.directory = self.scratch.name

    def path(self, *names):
        return os.path.join(self.directory, *names)

    def save(self, name, umask=0o022, program=None, user=None):
        """Saves 6! under `name` with `program` (the program under test unless given), as `user` (a pwd entry;
        this process's own user unless given); returns the console output."""
        identity = {} if user is None else {"user": user.pw_uid, "group": user.pw_gid, "extra_groups": []}
        result = subprocess.run(command(program), input=f"6\n1\n{name}\n0\n".encode(), capture_output=True,
                                timeout=10, cwd=self.directory, umask=umask, **identity)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        return result.stdout.decode()

    def test_new_file_gets_the_mode_of_a_plain_create(self):
        for umask, mode in ((0o022, 0o644), (0o027, 0o640), (0o002, 0o664), (0o077, 0o600)):
            with self.subTest(umask=oct(umask)):
                name = f"new{mode:o}.txt"
                self.assertEqual(self.save(name, umask), BANNER + request(6, SAVED) + PROMPT)
                self.assertEqual(file_mode(self.path(name)), mode)
                self.assertEqual(read_text(self.path(name)), result_file(6))

    def test_replacement_keeps_the_old_mode(self):
        for mode in (0o604, 0o600, 0o666, 0o755):
            with self.subTest(mode=oct(mode)):
                write_text(self.path("out.txt"), "old\n", mode)
                self.assertEqual(self.save("out.txt", umask=0o077), BANNER + request(6, SAVED) + PROMPT)
                self.assertEqual(file_mode(self.path("out.txt")), mode)
                self.assertEqual(read_text(self.path("out.txt")), result_file(6))
                self.assertEqual(os.listdir(self.directory), ["out.txt"])

    def test_symbolic_link_stays_a_link_to_the_replaced_file(self):
        os.mkdir(self.path("kept"))
        write_text(self.path("kept", "real.txt"), "old\n", 0o640)
        os.symlink(os.path.join("kept", "real.txt"), self.path("out.txt"))
        self.assertEqual(self.save("out.txt"), BANNER + request(6, SAVED) + PROMPT)
        self.assertEqual(os.readlink(self.path("out.txt")), os.path.join("kept", "real.txt"))
        self.assertEqual(read_text(self.path("kept", "real.txt")), result_file(6))
        self.assertEqual(file_mode(self.path("kept", "real.txt")), 0o640)
        self.assertEqual(sorted(os.listdir(self.directory)), ["kept", "out.txt"])
        self.assertEqual(os.listdir(self.path("kept")), ["real.txt"])

    def test_hard_linked_file_is_written_in_place(self):
        write_text(self.path("out.txt"), "old\n", 0o644)
        os.link(self.path("out.txt"), self.path("other.txt"))
        inode = os.stat(self.path("out.txt")).st_ino
        self.assertEqual(self.save("out.txt"), BANNER + request(6, SAVED) + PROMPT)
        self.assertEqual(os.stat(self.path("out.txt")).st_ino, inode)
        self.assertEqual(read_text(self.path("other.txt")), result_file(6))
        self.assertEqual(sorted(os.listdir(self.directory)), ["other.txt", "out.txt"])

    def test_device_is_written_in_place(self):
        self.assertEqual(self.save("/dev/null"), BANNER + request(6, SAVED) + PROMPT)
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
        self.assertEqual(os.listdir(self.directory), [])

    def test_directory_that_refuses_new_files_still_lets_its_file_be_written(self):
        program, user = PROGRAM, None
        if os.geteuid() == 0:
            # root ignores directory permissions, so the program then runs as an unprivileged user, from a copy
            # in a directory that user can reach wherever the checkout is.
            user, shared = self.unprivileged_user_and_directory()
            if user is None:
                self.skipTest(shared)
            self.directory = shared
            program = os.path.join(shared, "factorial")
            shutil.copy(PROGRAM, program)
        os.chmod(self.directory, 0o755)
        os.mkdir(self.path("locked"))
        write_text(self.path("locked", "out.txt"), "old\n", 0o666)
        os.chmod(self.path("locked"), 0o555)
        self.addCleanup(os.chmod, self.path("locked"), 0o755)
        self.assertEqual(self.save("locked/out.txt", program=program, user=user), BANNER + request(6, SAVED) + PROMPT)
        self.assertEqual(read_text(self.path("locked", "out.txt")), result_file(6))
        self.assertEqual(os.listdir(self.path("locked")), ["out.txt"])

    def unprivileged_user_and_directory(self):
        """The user nobody and a fresh directory that user can reach, removed after the test; or None and the
        reason the test cannot run as meant."""
        try:
            user = pwd.getpwnam("nobody")
        except KeyError:
            return None, "this machine has no user nobody to run the program as"
        for base in (tempfile.gettempdir(), "/tmp", "/var/tmp", "/dev/shm"):
            if reachable_by_everyone(base):
                scratch = tempfile.TemporaryDirectory(dir=base)
                self.addCleanup(scratch.cleanup)
                return user, scratch.name
        return None, "no temporary directory here is reachable by the user nobody"


class InterruptedSaveTest(unittest.TestCase):
    """A save ended by a signal while it writes its temporary file: the directory must hold what it held
    before, and the program must end by that signal."""

    OLD_TEXT = "an older result, which an interrupted save must leave as it was\n"
    OLD_MODE = 0o640
    # A result long enough that its save is caught while it writes; a longer one where a fast machine
    # finished the save first.
    SIZES = (1000000, 3000000, 14842906)

    def setUp(self):
        # The program must meet the signals with their default actions, as a user's shell gives them, also
        # where these tests were started with one ignored (nohup).
        for signal_number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
            if signal.getsignal(signal_number) == signal.SIG_IGN:
                signal.signal(signal_number, signal.SIG_DFL)
                self.addCleanup(signal.signal, signal_number, signal.SIG_IGN)

    def caught_save(self, scratch, n):
        """Starts a save of n! to big.txt in `scratch` and stops the program once its temporary file exists.
        Returns the stopped process and the thread that collects its output in a list, or None where the
        save was over before the program stopped."""
        process = subprocess.Popen(command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=scratch)
        output = []
        reader = threading.Thread(target=lambda: output.append(process.stdout.read()))
        reader.start()
        process.stdin.write(f"{n}\n1\nbig.txt\n0\n".encode())
        process.stdin.close()
        while process.poll() is None:
            if temporary_files(scratch):
                os.kill(process.pid, signal.SIGSTOP)
                if os.WIFSTOPPED(os.waitpid(process.pid, os.WUNTRACED)[1]) and temporary_files(scratch):
                    return process, reader, output
                break
        process.kill()
        process.wait()
        reader.join()
        return None

    def interrupted_save(self, signal_number, old_file):
        """Sends `signal_number` to a save caught while it writes; returns the exit status, the console output
        and what the directory holds afterwards: name -> (text, mode)."""
        for n in self.SIZES:
            with tempfile.TemporaryDirectory() as scratch:
                if old_file:
                    write_text(os.path.join(scratch, "big.txt"), self.OLD_TEXT, self.OLD_MODE)
                caught = self.caught_save(scratch, n)
                if caught is None:
                    continue
                process, reader, output = caught
                os.kill(process.pid, signal_number)
                os.kill(process.pid, signal.SIGCONT)
                status = process.wait(timeout=60)
                reader.join()
                left = {name: (read_text(os.path.join(scratch, name)), file_mode(os.path.join(scratch, name)))
                        for name in os.listdir(scratch)}
                return status, output[0].decode(), left
        self.fail(f"every save was over before the program stopped, up to {self.SIZES[-1]}!")

    def test_signal_during_a_save_leaves_the_directory_as_it_was(self):
        for signal_number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
            for old_file in (True, False):
                with self.subTest(signal=signal_number.name, old_file=old_file):
                    status, output, left = self.interrupted_save(signal_number, old_file)
                    self.assertEqual(status, -signal_number)
                    self.assertTrue(output.startswith(BANNER + PROMPT), output[:200])
                    self.assertTrue(output.endswith(QUESTION + NAME_PROMPT), output[-200:])
                    self.assertEqual(left, {"big.txt": (self.OLD_TEXT, self.OLD_MODE)} if old_file else {})


def temporary_files(directory):
    """The temporary files that a save to big.txt writes in `directory`."""
    return [name for name in os.listdir(directory) if name.startswith(".big.txt.")]


def in_parallel(function, items):
    """function(item) for every item, as many at a time as there are processors; the results in order. The
    runs are independent programs in directories of their own, and a sanitizer build spends most of a run's
    time at its exit."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return list(pool.map(function, items))


def reachable_by_everyone(path):
    """Whether every directory from the root down to path, path included, lets any user pass through it."""
    path = os.path.realpath(path)
    while True:
        if not (os.path.isdir(path) and os.stat(path).st_mode & stat.S_IXOTH):
            return False
        if path == os.path.dirname(path):
            return True
        path = os.path.dirname(path)


def plain_create_mode():
    """The mode a plain create gives a new file in this process: 0666 less the umask."""
    umask = os.umask(0)
    os.umask(umask)
    return 0o666 & ~umask


def read_text(path):
    with open(path, encoding="ascii", newline="") as file:
        return file.read()


def write_text(path, text, mode):
    with open(path, "w", newline="") as file:
        file.write(text)
    os.chmod(path, mode)


def file_mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class TruncationTest(unittest.TestCase):
    """A long dialogue, cut after every byte: every prefix must end cleanly and promptly."""

    # Each line answers one wait point; the second item names the wait point that follows it
    # ("rejected": the request prompt after the main loop has rejected what the save offer left).
    LINES = [
        ("abc\n", "request"), ("-2\n", "request"), ("6\n", "question"), ("1\n", "name"),
        ("six.txt\n", "request"), ("12\n", "question"), ("7\n", "name"), ("folder\n", "request"),
        ("-99999999999\n", "request"), ("20\n", "question"), ("0\n", "request"), ("\t+3\r\n", "question"),
        ("99999999999\n", "rejected"), ("4\n", "question"), ("-1\n", "name"), ("three\n", "request"),
        ("0x\n", "end"),
    ]
    # No request here has a prefix that is a large number: "99999" would request 99999!, which is
    # correct but slow. The long rejections use a minus sign instead.
    PROMPTS = {"request": PROMPT, "question": QUESTION, "name": NAME_PROMPT, "rejected": NOT_A_NUMBER + PROMPT}
    AFTER_RUN = "\n Factorial loop done \n" + DONE + PROMPT
    AT_END_OF_INPUT = {"request": "", "rejected": "", "end": "", "question": DECLINED + AFTER_RUN,
                       "name": NO_NAME_GIVEN + AFTER_RUN}

    def run_in_scratch(self, input_text):
        with tempfile.TemporaryDirectory() as scratch:
            os.mkdir(os.path.join(scratch, "folder"))
            result = run_program(input_text, scratch, timeout=10)
        self.assertEqual(result.stderr, b"", f"prefix {input_text!r}")
        self.assertEqual(result.returncode, 0, f"prefix {input_text!r}")
        return mask_times(result.stdout.decode())

    def test_every_prefix(self):
        dialogue = "".join(line for line, _ in self.LINES)
        full = self.run_in_scratch(dialogue)
        # Where the full dialogue waits after each line: just past the prompt it waits at.
        waits = []
        position = len(BANNER + PROMPT)
        for _, wait in self.LINES:
            if wait != "end":
                position = full.index(self.PROMPTS[wait], position) + len(self.PROMPTS[wait])
            waits.append(position)
        expected_at_line_end = {}
        end = 0
        for (line, wait), position in zip(self.LINES, waits):
            end += len(line)
            expected_at_line_end[end] = full[:position] + self.AT_END_OF_INPUT[wait]
        cuts = range(len(dialogue) + 1)
        for cut, output in zip(cuts, in_parallel(lambda cut: self.run_in_scratch(dialogue[:cut]), cuts)):
            if cut in expected_at_line_end:
                self.assertEqual(output, expected_at_line_end[cut], f"prefix {dialogue[:cut]!r}")
        print(f"\n{len(dialogue) + 1} prefixes, all ended cleanly", file=sys.stderr)


class HostileInputTest(unittest.TestCase):
    def converse(self, pieces, last_output):
        """Runs the program on the bytes of pieces until its output ends with last_output, where it waits for
        more input; returns its output, exit status and peak memory in MiB once input ends there.

        The peak is the program's own high-water mark, read while it waits: what a sanitizer does at exit
        (its leak check reads the whole static store) is not what the program uses. The pieces are written
        one at a time, so that this process stays small."""
        with tempfile.TemporaryDirectory() as scratch:
            process = subprocess.Popen(command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=scratch)
            writer = threading.Thread(target=write_pieces, args=(process.stdin, pieces))
            writer.start()
            output = read_until(process.stdout.fileno(), last_output, timeout=120, at_end=True)
            writer.join()
            peak_mib = peak_memory_kib(process.pid) / 1024
            process.stdin.close()
            output += process.stdout.read()
            process.stdout.close()
            process.wait(timeout=30)
        return output.decode(errors="replace"), process.returncode, peak_mib

    def test_huge_line_of_garbage_is_rejected_with_bounded_memory(self):
        megabyte = (b"letters\x00\xff\xfe\xc3\x28" * 80_000)[:1_000_000]
        output, status, peak_mib = self.converse([megabyte] * 50 + [b"\n5\n0\n"], (DONE + PROMPT).encode())
        self.assertEqual(output, BANNER + PROMPT + NOT_A_NUMBER + request(5) + PROMPT)
        self.assertEqual(status, 0)
        self.assertLess(peak_mib, 40)  # far below the line's 50 MB, sanitizer builds included

    def test_million_leading_zeros_is_a_valid_number(self):
        output, status, _ = self.converse([b"0" * 1_000_000, b"7\n0\n"], (DONE + PROMPT).encode())
        self.assertEqual(output, BANNER + request(7) + PROMPT)
        self.assertEqual(status, 0)

    def test_million_digit_number_is_rejected(self):
        output, status, _ = self.converse([b"9" * 1_000_000, b"\n"], (NOT_A_NUMBER + PROMPT).encode())
        self.assertEqual(output, BANNER + PROMPT + NOT_A_NUMBER + PROMPT)
        self.assertEqual(status, 0)

    def test_closed_standard_input_ends_the_program(self):
        result = subprocess.run(command(), stdin=subprocess.DEVNULL, capture_output=True, timeout=10,
                                preexec_fn=lambda: os.close(0))
        self.assertEqual(result.stdout.decode(), BANNER + PROMPT)
        self.assertEqual(result.returncode, 0)

    def test_closed_pipe_while_listing_does_not_hang(self):
        with subprocess.Popen(command(), stdin=subprocess.PIPE, stdout=subprocess.PIPE) as process:
            process.stdin.write(b"30000\n0\n0\n")
            process.stdin.close()
            process.stdout.read(len(BANNER) + 100)
            process.stdout.close()
            process.wait(timeout=60)  # dies of SIGPIPE, as a console tool does, or ends by itself


def read_until(fd, wanted, timeout, at_end=False):
    """Reads fd until `wanted` has arrived (at the end of what was read, with at_end), the stream ends or
    `timeout` seconds pass."""
    seen = b""
    deadline = time.monotonic() + timeout
    while not (seen.endswith(wanted) if at_end else wanted in seen):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    return seen


def write_pieces(stream, pieces):
    """Writes each piece to stream and flushes; a program that stopped reading ends the writing."""
    try:
        for piece in pieces:
            stream.write(piece)
        stream.flush()
    except BrokenPipeError:
        pass


def peak_memory_kib(pid):
    """The peak resident memory of a running process, in KiB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError(f"no VmHWM for process {pid}")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
