"""What a check of the end-to-end tests raises, waiting for things, and
closing them."""

import subprocess
import time


class Failure(Exception):
    pass


class Closing:
    """As a context manager, closed at the end of the block however the
    block ends."""

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()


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
