#!/usr/bin/env python3
"""The LV2 in a real LV2 host: jalv, on a JACK server of the test's own (dummy driver, private
server name), must be told the values the instrument plays with once it runs (not 0 for every
parameter). It also lists the one program by its name. (The values told after a restore are checked
in-process, StateRecall.AnLv2HostIsToldEveryValueOnceRunningAndAfterEachRestore: this jalv's
state loading, -l and -p, did not reach the plug-in's restore.)

jalv's console forwards nothing the plug-in sends unless a window is open, so the values are read
where jalv's own window (its generic controls, on a virtual display) takes them from: the patch:Set
messages it receives, which it prints with --dump. The preset list comes from the console.

Usage: jalv-values-test.py LV2_FOLDER   (the folder that holds "OA Veldrin.lv2")
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

URI = "https://ollavan.audio/plugins/veldrin"
# A virtual display of the jalv window's own.
WITH_DISPLAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "with-display.sh")


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    fail("timed out waiting for " + what)


class Jalv:
    """jalv's console, driven through its standard input; its output gathered as it comes."""

    def __init__(self, env, arguments):
        self.lines = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen(["stdbuf", "-oL", "jalv", "-n", "veldrin-test"] + arguments + [URI], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, bufsize=1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def output(self):
        with self.lock:
            return list(self.lines)

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class JalvWindow:
    """jalv with its generic window on a virtual display, printing every message from the plug-in."""

    def __init__(self, env, arguments):
        self.lines = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen([WITH_DISPLAY, "--screen", "1280x800x24",
                                         "stdbuf", "-oL", "jalv.gtk3", "--generic-ui", "--dump", "--jack-name", "veldrin-test"]
                                        + arguments + [URI], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1,
                                        start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def values(self):
        """The last value the plug-in told the host for each parameter ID."""
        with self.lock:
            text = "\n".join(self.lines)
        told = {}
        for prop, value in re.findall(r"patch:property <" + re.escape(URI) + r":(\w+)> ;\s*patch:value \"([^\"]+)\"", text):
            told[prop] = float(value)
        return told

    def expect(self, expected, seconds=60):
        def matches():
            told = self.values()
            return all(p in told and abs(told[p] - v) < 1.0e-3 for p, v in expected.items())

        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.process.poll() is None:
            if matches():
                return
            time.sleep(0.2)
        told = self.values()
        wrong = {p: told.get(p) for p, v in expected.items() if p not in told or abs(told[p] - v) >= 1.0e-3}
        with self.lock:
            tail = "\n".join(self.lines[-20:])
        fail("jalv was told " + repr(wrong) + " where " + repr({p: expected[p] for p in wrong}) + " was expected\n" + tail)

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


def main():
    if len(sys.argv) != 2 or not os.path.isdir(os.path.join(sys.argv[1], "OA Veldrin.lv2")):
        fail("usage: jalv-values-test.py LV2_FOLDER (holding \"OA Veldrin.lv2\")")
    for program in ("jackd", "jack_lsp", "jalv"):
        if shutil.which(program) is None:
            fail(program + " is missing (tools/bootstrap.sh installs jackd2 and jalv)")

    work = tempfile.mkdtemp(prefix="veldrin-jalv-")
    server = "veldrin-jalv-%d" % os.getpid()
    env = dict(os.environ, JACK_DEFAULT_SERVER=server, LV2_PATH=os.path.abspath(sys.argv[1]),
               JACK_NO_START_SERVER="1", HOME=work)
    jackd = subprocess.Popen(["jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    hosts = []
    try:
        wait_for(lambda: subprocess.run(["jack_lsp"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0 or jackd.poll() is not None,
                 20, "the JACK server")
        if jackd.poll() is not None:
            fail("jackd did not start")

        # A fresh instance: every value as the instrument starts (Level -6 dB, Light 3000 Hz, …).
        defaults = {"level": -6.0, "cutoff": 3000.0, "attack": 0.12, "release": 1.2, "wave": 1.0, "pattern": 3.0,
                    "zr2": 8.0, "lockArcs": 1.0, "depth": 0.5, "still": 0.5, "releaseW": 1.2, "tilt": 0.0}
        fresh = JalvWindow(env, [])
        hosts.append(fresh)
        fresh.expect(defaults)
        if len(fresh.values()) != 64:
            fail("jalv was told %d of the 64 values" % len(fresh.values()))
        fresh.close()

        # The one program has a name in the host's preset list.
        console = Jalv(env, [])
        hosts.append(console)
        wait_for(lambda: any(line.startswith("MIDI buffers") for line in console.output()), 30, "jalv to start")
        start = len(console.output())
        console.send("presets")
        wait_for(lambda: any("(Default)" in line for line in console.output()[start:]), 10, "the preset named Default")
        console.close()
        print("PASS: jalv is told every value and lists the program \"Default\"", flush=True)
    finally:
        for host in hosts:
            host.close()
        jackd.terminate()
        try:
            jackd.wait(10)
        except subprocess.TimeoutExpired:
            jackd.kill()
            jackd.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
