"""Who may reach and drive the SCPI server: its listen address and the control password."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qev_instrument import Instrument, errors, reachable  # noqa: E402

PASSWORD = "bench-secret-7"
WRONG = "guess-42"

app = None


def setUpModule():
    global app
    app = Instrument(settings='scpi_listen_address "127.0.0.1"\n', password=PASSWORD)


def tearDownModule():
    app.stop()


class remote_access_test(unittest.TestCase):
    def session(self):
        s = app.open()
        self.addCleanup(lambda: (s.close(), app.sessions.remove(s)))
        return s

    def codes(self, s):
        return [c for c, _ in errors(s)]

    def test_a_server_on_127_0_0_1_is_not_reachable_on_127_0_0_2(self):
        self.assertTrue(reachable("127.0.0.1", app.scpi_port))
        self.assertFalse(reachable("127.0.0.2", app.scpi_port))
        self.assertEqual(self.session().query("*OPC?"), "1")

    def test_settings_wait_for_the_password_and_queries_do_not(self):
        s = self.session()
        before = s.query("SOUR2:FREQ?")
        # Settings, the lock included, are refused and change nothing; queries are answered.
        for setting in ("SOUR2:FREQ 700 MHZ", "*RST", "SYST:LOCK:REQ?"):
            s.write(setting)
            if setting.endswith("?"):
                s.read()
            self.assertEqual(self.codes(s), [-203], setting)
        self.assertEqual(s.query("SOUR2:FREQ?"), before)
        self.assertEqual(s.query("SYST:LOCK:OWN?"), "0")

        lines_before = app.output().count("wrong password from")
        s.write('SYST:PASS "%s"' % WRONG)
        self.assertEqual(self.codes(s), [-224])
        s.write("SOUR2:FREQ 700 MHZ")
        self.assertEqual(self.codes(s), [-203])
        # The right one is taken once the delay has passed; meanwhile attempts are not checked.
        deadline = time.time() + 60
        while True:
            s.write('SYST:PASS "%s"' % PASSWORD)
            got = self.codes(s)
            if not got or time.time() > deadline:
                break
            self.assertEqual(got, [-203])
            time.sleep(0.2)
        self.assertEqual(got, [])
        s.write("SOUR2:FREQ 700 MHZ")
        self.assertEqual(s.query("SOUR2:FREQ?"), "700000000")
        self.assertEqual(self.codes(s), [])

        # One log line for the wrong one, naming the peer; neither password is ever logged.
        log = app.output()
        self.assertEqual(log.count("wrong password from 127.0.0.1"), lines_before + 1)
        self.assertNotIn(WRONG, log)
        self.assertNotIn(PASSWORD, log)

        # The password is the client's: another one still has to send it.
        other = self.session()
        other.write("SOUR2:FREQ 800 MHZ")
        self.assertEqual(self.codes(other), [-203])
        self.assertEqual(other.query("SOUR2:FREQ?"), "700000000")
        s.write("*RST")
        self.assertEqual(s.query("*OPC?"), "1")


if __name__ == "__main__":
    unittest.main()
