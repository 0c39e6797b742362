"""The facility's control system reaches two virtual controllers through remote access: it reads
them, gets change events, is refused while the operator has not allowed writes or keeps manual
control, and sets a current that ramps and is logged as remote; then the operator switches remote
access off and closes the program."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import remote_e2e as e2e  # noqa: E402

import tango  # noqa: E402


class RemoteAccessOnVirtualControllers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.profile = e2e.Profile()
        cls.port = e2e.free_port()
        cls.program = e2e.Harness(cls.profile, ["--virtual", "2", "--remote", str(cls.port)])
        e2e.wait_until(lambda: cls.program.status() == {"controllers": "2", "remote": "1", "connected": "1,1"}, 30,
                       "both controllers connected and served")
        cls.lens1 = e2e.device(cls.port, 1)
        cls.lens2 = e2e.device(cls.port, 2)
        for dev in (cls.lens1, cls.lens2):  # the first status poll has been answered
            e2e.wait_until(lambda: dev.read_attribute("Output2").value, 30, "outputs reported on")

    @classmethod
    def tearDownClass(cls):
        cls.program.kill()
        cls.profile.remove()

    def test_1_clients_read_every_controller(self):
        for dev, name in ((self.lens1, "Lens 1"), (self.lens2, "Lens 2")):
            values = {a: dev.read_attribute(a).value for a in
                      ("Description", "Family", "Connected", "Current1", "Current2", "Demand1", "Demand2",
                       "Output1", "Output2", "Local1", "Local2", "Strength", "Astigmatism")}
            self.assertEqual(values["Description"], name)
            self.assertTrue(values["Family"].startswith("QX-40e/QX-405e"), values["Family"])
            self.assertTrue(values["Connected"])
            self.assertTrue(values["Output1"] and values["Output2"])
            self.assertAlmostEqual(values["Current1"], 0.0, places=3)
            self.assertAlmostEqual(values["Strength"], 0.0, places=3)
            self.assertEqual(dev.state(), tango.DevState.ON)
            self.assertIn(name, dev.status())
        self.assertEqual(self.lens1.get_attribute_config("Current1").unit, "A")

    def test_1b_a_client_may_poll_an_attribute_while_others_read_the_device(self):
        cache_only = e2e.device(self.port, 2)
        cache_only.set_source(tango.DevSource.CACHE)
        self.assertEqual(e2e.refusal(lambda: cache_only.read_attribute("Current1"))[0], "API_AttrNotPolled")
        self.lens2.poll_attribute("Current1", 200)
        try:
            self.assertTrue(self.lens2.is_attribute_polled("Current1"))
            time.sleep(0.5)  # a few polls done
            # The clients' default source (cache, else device) while one attribute is polled.
            values = self.lens2.read_attributes(["Current1", "Description", "State"])
            self.assertAlmostEqual(values[0].value, 0.0, places=3)
            self.assertEqual(values[1].value, "Lens 2")
            self.assertEqual(values[2].value, tango.DevState.ON)
        finally:
            self.lens2.stop_poll_attribute("Current1")
        self.assertFalse(self.lens2.is_attribute_polled("Current1"))
        self.assertEqual(e2e.refusal(lambda: cache_only.read_attribute("Current1"))[0], "API_AttrNotPolled")
        self.assertEqual([v.value for v in self.lens2.read_attributes(["Description", "State"])],
                         ["Lens 2", tango.DevState.ON])

    def test_2_writes_are_refused_until_the_operator_allows_them_under_computer_control(self):
        reason, text = e2e.refusal(lambda: self.lens1.write_attribute("Demand1", 5.0))
        self.assertEqual(reason, "RemoteWritesNotAllowed")
        self.assertIn("Allow remote writes", text)
        self.assertEqual(e2e.refusal(lambda: self.lens1.command_inout("Zero"))[0], "RemoteWritesNotAllowed")

        self.assertEqual(self.program.ask("allow 1 1"), "ok marker=1")
        self.program.ask("mode 1 manual")
        reason, text = e2e.refusal(lambda: self.lens1.write_attribute("Demand1", 5.0))
        self.assertEqual(reason, "NotInComputerMode")
        self.assertIn('"Manual"', text)
        # The other controller keeps its own consent.
        self.program.ask("mode 2 computer")
        self.assertEqual(e2e.refusal(lambda: self.lens2.write_attribute("Demand1", 5.0))[0], "RemoteWritesNotAllowed")
        self.assertAlmostEqual(self.lens1.read_attribute("Demand1").value, 0.0, places=3)
        self.assertNotIn("(remote)", self.profile.log_text())

    def test_3_an_allowed_write_ramps_the_supply_sends_events_and_is_logged_as_remote(self):
        self.program.ask("mode 1 computer")
        e2e.wait_until(lambda: "Control: Computer" in self.lens1.status(), 10,
                       "Computer control shown (%s)" % self.lens1.status())
        currents = e2e.Events(self.lens1, "Current1")
        states = e2e.Events(self.lens1, "State")
        try:
            self.lens1.write_attribute("Demand1", 50.0)  # about 3 s of ramp
            e2e.wait_until(lambda: any(abs(v - 50.0) < 0.01 for v in currents.seen()), 30,
                           "a change event of Current1 near 50 A")
            e2e.wait_until(lambda: tango.DevState.ON in states.seen()[1:], 30, "settled again (%s)" % states.seen())
            self.assertIn(tango.DevState.MOVING, states.seen(), "the ramp shows as MOVING")
            # Each event carries a change of at least 1 mA (a value may come twice: the library
            # sends each event once per protocol version its clients speak).
            seen = [v for i, v in enumerate(currents.seen()) if i == 0 or v != currents.seen()[i - 1]]
            self.assertGreater(len(seen), 2, "the ramp is seen on its way: %s" % seen)
            steps = [abs(b - a) for a, b in zip(seen, seen[1:])]
            self.assertTrue(all(s >= 0.001 - 1e-9 for s in steps), "events only for changes of 1 mA or more: %s" % seen)
        finally:
            currents.stop()
            states.stop()
        self.assertAlmostEqual(self.lens1.read_attribute("Demand1").value, 50.0, places=6)
        self.assertEqual(self.program.ask("shown 1"), "shown 50.000 0.000", "the window shows what was sent")
        self.assertIn("Lens 1: Current = 50.000, 0.000 (remote)", self.profile.log_text())

    def test_4_values_outside_the_range_are_refused_not_clipped(self):
        for amps in (100.0, -0.5):
            reason, text = e2e.refusal(lambda: self.lens1.write_attribute("Demand1", amps))
            self.assertEqual(reason, "OutOfRange", amps)
            self.assertIn("outside the range 0.000 A to 99.998 A", text)
        e2e.refusal(lambda: self.lens1.write_attribute("Demand1", float("nan")))  # the library's own check
        self.assertAlmostEqual(self.lens1.read_attribute("Demand1").value, 50.0, places=6)
        self.assertNotIn("99.998, 0.000", self.profile.log_text())
        # A demand finer than the digits is sent as the digits show it.
        self.lens1.write_attribute("Demand2", 1.23449)
        self.assertEqual(self.program.ask("shown 1"), "shown 50.000 1.234")
        self.assertAlmostEqual(self.lens1.read_attribute("Demand2").value, 1.234, places=6)

    def test_5_zero_disconnect_and_connect_commands_act_as_the_operators_buttons(self):
        self.lens1.command_inout("Zero")
        self.assertIn("Lens 1: Current = 0.000, 0.000 (remote)", self.profile.log_text())
        self.lens1.command_inout("Disconnect")
        self.assertFalse(self.lens1.read_attribute("Connected").value)
        self.assertEqual(self.lens1.state(), tango.DevState.OFF)
        self.assertIn("Disconnected from Lens 1 (remote)", self.profile.log_text())
        self.assertEqual(e2e.refusal(lambda: self.lens1.write_attribute("Demand1", 1.0))[0], "NotConnected")
        self.lens1.command_inout("Connect")
        self.assertTrue(self.lens1.read_attribute("Connected").value)
        self.assertIn("Connected to Lens 1 (remote)", self.profile.log_text())
        # A new connection starts locked: the operator hands control over again.
        self.assertEqual(e2e.refusal(lambda: self.lens1.write_attribute("Demand1", 1.0))[0], "NotInComputerMode")
        self.assertEqual(e2e.refusal(lambda: self.lens1.command_inout("Connect"))[0], "AlreadyConnected")

    def test_6_switched_off_nothing_listens_and_it_starts_again_only_with_the_program(self):
        threads_on = int(self.program.ask("threads").split()[1])
        answer = self.program.ask("remote off")
        self.assertTrue(answer.startswith("ok running=0"), answer)
        self.assertFalse(e2e.listening(self.port), "the server's port is closed")
        self.assertRaises(tango.DevFailed, lambda: e2e.device(self.port, 1, 1500).read_attribute("Current1"))
        threads_off = int(self.program.ask("threads").split()[1])
        self.assertLess(threads_off, threads_on, "the server's threads have ended")
        self.assertEqual(self.program.ask("allow 1 1"), "ok marker=0", "no REMOTE marker while nothing is served")
        self.assertIn("Remote access stopped: switched off by the operator", self.profile.log_text())
        answer = self.program.ask("remote on")
        self.assertIn("starts again when the program is started again", answer)
        self.assertFalse(e2e.listening(self.port))

    def test_7_the_program_closes_cleanly(self):
        closed, ended, code = self.program.close()
        self.assertEqual(closed, "closed remote=0")
        self.assertEqual(code, 0)
        self.assertEqual(self.program.boxes, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
