"""A remote client sets the current of a QX-405e controller driven over the network through the
supply simulator: the command reaches the simulated supply, the read-back ramps to it with change
events, and closing the program stops the server cleanly."""

import os
import re
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import remote_e2e as e2e  # noqa: E402

import tango  # noqa: E402


class RemoteAccessOverTheSupplySimulator(unittest.TestCase):
    def setUp(self):
        self.profile = e2e.Profile()
        # The simulated supply ramps 6553 register units (10 A) per second.
        self.sim = subprocess.Popen([os.environ["PSU_SIM"], "--tcp", "0", "--rate", "6553"], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.sim_port = int(self.sim.stdout.readline())
        self.received = []
        threading.Thread(target=lambda: [self.received.append(l.strip()) for l in self.sim.stderr], daemon=True).start()
        self.port = e2e.free_port()
        self.program = e2e.Harness(self.profile, ["--sim", str(self.sim_port), "--remote", str(self.port)])

    def tearDown(self):
        self.program.kill()
        self.sim.kill()
        self.sim.wait()
        for pipe in (self.sim.stdin, self.sim.stdout, self.sim.stderr):
            pipe.close()
        self.profile.remove()

    def test_a_remote_demand_reaches_the_supply_and_the_read_back_follows(self):
        e2e.wait_until(lambda: self.program.status() == {"controllers": "1", "remote": "1", "connected": "1"}, 30,
                       "the simulated controller connected and served")
        lens = e2e.device(self.port, 1)
        self.assertEqual(lens.read_attribute("Description").value, "Sim lens")
        e2e.wait_until(lambda: lens.read_attribute("Output1").value, 30, "the supply's status read")
        self.assertEqual(e2e.refusal(lambda: lens.write_attribute("Demand2", 20.0))[0], "RemoteWritesNotAllowed")

        self.program.ask("allow 1 1")
        # Until the supply has answered since the connect the window holds the move, so the
        # operator moves the bar again.
        def computer():
            if "Control: Computer" in lens.status():
                return True
            self.program.ask("mode 1 computer")
            time.sleep(0.2)
            return False
        e2e.wait_until(computer, 15, "Computer control (%s)" % lens.status())
        currents = e2e.Events(lens, "Current2")
        try:
            lens.write_attribute("Demand2", 20.0)
            register = round(20.0 * 65535 / 99.998)
            e2e.wait_until(lambda: any(re.search(r"rx G2,%d$" % register, l) for l in self.received), 15,
                           "the set command at the simulated supply")
            e2e.wait_until(lambda: any(abs(v - 20.0) < 0.01 for v in currents.seen()), 30,
                           "a change event of Current2 near 20 A (%s)" % currents.seen()[-3:])
            between = [v for v in currents.seen() if 0.01 < v < 19.99]
            self.assertTrue(between, "the ramp is seen on its way: %s" % currents.seen())
        finally:
            currents.stop()
        self.assertEqual(lens.state(), tango.DevState.ON)
        self.assertIn("Sim lens: Current = 0.000, 20.000 (remote)", self.profile.log_text())

        closed, ended, code = self.program.close()
        self.assertEqual((closed, code), ("closed remote=0", 0))
        self.assertIn("Remote access stopped: the program is closing", self.profile.log_text())
        self.assertFalse(e2e.listening(self.port), "nothing listens after the program closed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
