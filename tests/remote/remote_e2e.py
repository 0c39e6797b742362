"""Helpers for the remote-access end-to-end tests: a throwaway profile, the program in the test
harness driven on its standard input (as the operator would with the mouse), free ports on
127.0.0.1, and Tango clients of the served devices."""

import datetime
import os
import queue
import shutil
import socket
import subprocess
import tempfile
import threading
import time

import tango


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether something accepts connections on 127.0.0.1:port."""
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex(("127.0.0.1", port)) == 0


def wait_until(condition, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out after %s s waiting for %s" % (seconds, what))


class Profile:
    """Home, settings and data folders under /tmp, with every family and the virtual supply on."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="lenzo2-remote-")
        self.settings = os.path.join(self.root, "settings") + "/"
        self.data = os.path.join(self.root, "documents") + "/"
        for d in ("home/Documents", "config", "data", "cache", "runtime", "settings", "documents"):
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        os.chmod(os.path.join(self.root, "runtime"), 0o700)
        with open(self.settings + "Lenzo2_v00.ini", "wb") as f:
            f.write(b"[Options]\r\nPSU0=1\r\nPSU1=1\r\nPSU2=1\r\nVirtual=1\r\n")
        self.env = dict(os.environ)
        self.env.update({
            "HOME": os.path.join(self.root, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "LENZO2_SETTINGS_DIR": self.settings,
            "LENZO2_DATA_DIR": self.data,
            "QT_QPA_PLATFORM": "offscreen",
        })

    def log_text(self):
        """Today's operation log (8-bit text)."""
        name = datetime.date.today().strftime("%Y%m%d") + "_LOG.TXT"
        path = os.path.join(self.data, "Operation log files", name)
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("latin-1")

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Harness:
    """The program in remote_harness, one command line in, one answer line out."""

    def __init__(self, profile, args):
        self.boxes = []
        self.proc = subprocess.Popen([os.environ["REMOTE_HARNESS"]] + args, env=profile.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            if line.startswith("> BOX "):
                self.boxes.append(line[6:])
            elif line.startswith("> "):
                self.lines.put(line[2:])
        self.lines.put(None)

    def ask(self, command, seconds=30):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return self.answer(seconds)

    def answer(self, seconds=30):
        line = self.lines.get(timeout=seconds)
        if line is None:
            raise AssertionError("the program ended")
        return line

    def status(self):
        fields = dict(f.split("=", 1) for f in self.ask("status").split()[1:])
        return fields

    def close(self, seconds=30):
        """Closes as the system would; returns the program's last answers and its exit code."""
        self.proc.stdin.write("close\n")
        self.proc.stdin.flush()
        closed = self.answer(seconds)
        ended = self.answer(seconds)
        return closed, ended, self.proc.wait(seconds)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


def device(port, n, timeout_ms=6000):
    d = tango.DeviceProxy("tango://127.0.0.1:%d/lenzo2/ctrl/%d#dbase=no" % (port, n))
    d.set_timeout_millis(timeout_ms)
    return d


def refusal(call):
    """The reason of the Tango exception the call raises (AssertionError when it succeeds)."""
    try:
        call()
    except tango.DevFailed as e:
        return e.args[0].reason, e.args[0].desc
    raise AssertionError("the write was accepted")


class Events:
    """Change events of one attribute, kept in the client library's buffer and collected on the
    test's own thread (no callback runs on the library's event thread)."""

    def __init__(self, dev, attribute):
        self.values = []
        self.dev = dev
        self.id = dev.subscribe_event(attribute, tango.EventType.CHANGE_EVENT, 10000)

    def seen(self):
        for event in self.dev.get_events(self.id):
            if not event.err and event.attr_value is not None:
                self.values.append(event.attr_value.value)
        return list(self.values)

    def stop(self):
        try:
            self.dev.unsubscribe_event(self.id)
        except tango.DevFailed:
            pass
