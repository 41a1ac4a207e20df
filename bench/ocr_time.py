"""Runs one command and prints its whole-process figures: wall seconds, CPU seconds
(user + system) and peak resident memory in MB, as "WALL CPU PEAK".

usage: ocr_time.py OUT_FILE COMMAND [ARG ...]   (the command's standard output goes to OUT_FILE)
"""
import os
import resource
import subprocess
import sys
import time


def main():
    out_path, command = sys.argv[1], sys.argv[2:]
    with open(out_path, "wb") as out:
        start = time.monotonic()
        proc = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
    cpu = usage.ru_utime + usage.ru_stime
    peak_mb = usage.ru_maxrss / 1024.0  # kilobytes on Linux
    print(f"{wall:.2f} {cpu:.2f} {peak_mb:.0f}")
    return 0 if proc.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
