"""What a check of the end-to-end tests raises, and waiting for things."""

import subprocess
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_exit(process, timeout):
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        return None


def eventually(condition, timeout, interval=0.2):
    """Runs the check until it passes or the time is up; then its last failure counts."""
    deadline = time.time() + timeout
    while True:
        try:
            return condition()
        except Failure:
            if time.time() > deadline:
                raise
        time.sleep(interval)
