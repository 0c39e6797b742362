"""The installed program itself: with remote access off nothing listens; switched on in the
options file it serves the demo's controllers at start, and stopping the program (as the system
does at shutdown) stops the server with it."""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import remote_e2e as e2e  # noqa: E402


def tcp_listeners(pid):
    """The TCP ports the process listens on."""
    out = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True).stdout
    return [line.split()[3] for line in out.splitlines() if "pid=%d," % pid in line]


class TheProgramServesItsControllers(unittest.TestCase):
    def setUp(self):
        self.profile = e2e.Profile()
        self.port = e2e.free_port()
        program = os.environ["LENZO2_PROGRAM"]
        subprocess.run([program, "--write-demo-config", self.profile.settings + "Psu2Config.pscx"],
                       env=self.profile.env, check=True, timeout=60)
        self.program = program
        self.proc = None

    def tearDown(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.profile.remove()

    def start(self, remote):
        with open(self.profile.settings + "Lenzo2_v00.ini", "ab") as f:
            f.write(b"RemoteAccess=%d\r\nRemotePort=%d\r\nRemoteAddress=127.0.0.1\r\n" % (remote, self.port))
        self.proc = subprocess.Popen([self.program], env=self.profile.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        e2e.wait_until(lambda: "Connected to Q4 Heinzinger doublet" in self.profile.log_text(), 60,
                       "the demo controllers connected")

    def answers(self, n):
        try:
            e2e.device(self.port, n, 1000).state()
            return True
        except Exception:
            return False

    def test_switched_off_nothing_listens(self):
        self.start(0)
        e2e.wait_until(lambda: "Connected to Q4" in self.profile.log_text(), 10, "started")
        self.assertEqual(tcp_listeners(self.proc.pid), [])
        self.assertFalse(e2e.listening(self.port))
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.proc.wait(30), 0)

    def test_switched_on_it_serves_until_the_system_stops_the_program(self):
        self.start(1)
        # The port opens a moment before the devices are exported, one after the other: wait
        # until each of them answers.
        e2e.wait_until(lambda: all(self.answers(n) for n in (1, 2, 3, 4)), 30, "every device answering")
        names = [e2e.device(self.port, n).read_attribute("Description").value for n in (1, 2, 3, 4)]
        self.assertEqual(names, ["Q1 doublet", "Q2 triplet", "Q3 Bruker doublet", "Q4 Heinzinger doublet"])
        self.assertTrue(all(a.startswith("127.0.0.1:") for a in tcp_listeners(self.proc.pid)),
                        "listens on 127.0.0.1 only: %s" % tcp_listeners(self.proc.pid))
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.proc.wait(30), 0)
        self.assertFalse(e2e.listening(self.port))
        log = self.profile.log_text()
        self.assertIn("closing: stopped by the system (SIGTERM)", log)
        self.assertIn("Remote access stopped: the program is closing", log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
