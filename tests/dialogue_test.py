"""End-to-end tests: run the real program through pipes and compare bytes.

Usage: dialogue_test.py PATH_TO_FACTORIAL [unittest arguments]
"""

import math
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest

sys.set_int_max_str_digits(0)

PROGRAM = None  # set from the command line

BANNER = "Factorial!\nMade by Quennvald - Written in C++\n\n\n"
PROMPT = "Enter number to work out: (0 to exit)\n\n"
NOT_A_NUMBER = "That's not a number; "
NEGATIVE = "Negative numbers have no factorial; "
TOO_BIG = "Too big, the largest number is 14842906; "
DONE = "\n\nDone...\n"
TIME_SENTENCE = re.compile(r"\nIt took \d+ seconds or \d+ minutes or \d+ hours\n\n")


def run_text(n, seconds=0):
    """What one run of n writes, from its first progress line to its closing line."""
    progress = "".join(f" - Times: {m}\n" for m in range(10000, n + 1, 10000))
    return (progress + "\n\n\n Print loop begin: \n\n" + str(math.factorial(n)) + "\n Print loop Done \n"
            + f"\nIt took {seconds} seconds or {seconds // 60} minutes or {seconds // 3600} hours\n\n"
            + "\n Factorial loop done \n")


def request(n):
    """A prompt answered by n, and everything up to the main loop's closing line."""
    return PROMPT + run_text(n) + DONE


def run_program(input_text, timeout=120, **kwargs):
    with tempfile.TemporaryDirectory() as scratch:
        return subprocess.run([PROGRAM], input=input_text.encode(), capture_output=True, timeout=timeout,
                              cwd=scratch, **kwargs)


def mask_times(text):
    return TIME_SENTENCE.sub("\nIt took (masked)\n\n", text)


class DialogueTest(unittest.TestCase):
    def check_dialogue(self, name, input_text, expected, status=0, masked=False):
        result = run_program(input_text)
        output = result.stdout.decode()
        if masked:
            output, expected = mask_times(output), mask_times(expected)
        self.assertEqual(output, expected, f"case: {name}")
        self.assertEqual(result.returncode, status, f"case: {name}")
        self.assertEqual(result.stderr, b"", f"case: {name}")

    def test_dialogues(self):
        cases = [
            ("road of one request", "5\n0\n", BANNER + request(5) + PROMPT),
            ("zero ends at once", "0\n", BANNER + PROMPT),
            ("not a number, then 4", "abc\n4\n0\n", BANNER + PROMPT + NOT_A_NUMBER + request(4) + PROMPT),
            ("leading blanks", "   7\n0\n", BANNER + request(7) + PROMPT),
            ("empty lines first", "\n\n7\n0\n", BANNER + request(7) + PROMPT),
            ("CR LF line ends", "6\r\n0\r\n", BANNER + request(6) + PROMPT),
            ("leading zero is decimal", "010\n0\n", BANNER + request(10) + PROMPT),
            ("0x1A reads 0 and ends", "0x1A\n5\n", BANNER + PROMPT),
            ("abc 5 is rejected whole", "abc 5\n0\n", BANNER + PROMPT + NOT_A_NUMBER + PROMPT),
            ("eleven nines", "99999999999\n0\n", BANNER + PROMPT + NOT_A_NUMBER + PROMPT),
            ("negative", "-3\n0\n", BANNER + PROMPT + NEGATIVE + PROMPT),
            ("negative, rest of line dropped", "-3 5\n0\n", BANNER + PROMPT + NEGATIVE + PROMPT),
            ("too big", "14842907\n0\n", BANNER + PROMPT + TOO_BIG + PROMPT),
            ("largest int is too big", "2147483647\n0\n", BANNER + PROMPT + TOO_BIG + PROMPT),
            ("second request starts again from 1", "5\n3\n0\n", BANNER + request(5) + request(3) + PROMPT),
            ("end of input at the first prompt", "", BANNER + PROMPT),
            ("end of input after a run", "5\n", BANNER + request(5) + PROMPT),
            ("end of input after a number with no line end", "5", BANNER + request(5) + PROMPT),
            ("end of input in the not-a-number recovery", "abc", BANNER + PROMPT + NOT_A_NUMBER),
            ("end of input after a rejected line", "abc\n", BANNER + PROMPT + NOT_A_NUMBER + PROMPT),
            ("end of input after a negative", "-3", BANNER + PROMPT + NEGATIVE),
        ]
        for name, input_text, expected in cases:
            with self.subTest(name):
                self.check_dialogue(name, input_text, expected)

    def test_progress_lines(self):
        for n in (9999, 10000, 25000):
            with self.subTest(n=n):
                self.check_dialogue(f"progress for {n}", f"{n}\n0\n", BANNER + request(n) + PROMPT, masked=True)

    def test_failed_standard_output_ends_with_status_1(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([PROGRAM], input=b"5\n0\n", stdout=full, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"factorial: standard output could not be written\n")

    def test_prompt_is_visible_while_the_program_waits(self):
        with subprocess.Popen([PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE) as process:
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
            os.execv(PROGRAM, [PROGRAM])
        try:
            read_until(terminal, PROMPT.replace("\n", "\r\n").encode(), timeout=10)
            os.write(terminal, b"40000\n")
            seen = read_until(terminal, b" - Times: 10000\r\n", timeout=60)
            self.assertTrue(seen.endswith(b" - Times: 10000\r\n"), seen)
            self.assertNotIn(b"Print loop begin", seen)
        finally:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            os.close(terminal)


def read_until(fd, wanted, timeout):
    """Reads fd until `wanted` has arrived, the stream ends or `timeout` seconds pass."""
    seen = b""
    deadline = time.monotonic() + timeout
    while wanted not in seen:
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


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
