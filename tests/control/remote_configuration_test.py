"""Sampling configurations by SCPI: "Restart" into another configuration, after which the server
listens again with the setup kept, and a new rate of a configuration that has a selectable one."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qev_instrument import Instrument, errors  # noqa: E402


class remote_configuration_test(unittest.TestCase):
    def test_restart_into_a_selectable_rate_and_change_it(self):
        with Instrument() as app:
            s = app.open()
            self.assertEqual(s.query("SYST:CONF:LIST?;:SYST:CONF?"),
                             '"4915.2 MHz","Selectable rate";0')
            s.write("SYST:CONF:RATE 4000 MHZ")
            self.assertEqual([c for c, _ in errors(s)], [-221])
            s.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC C';:SYST:CONF:SEL 1")
            app.sessions.remove(s)
            s.close()
            # The program replaced itself; the new one listens once it is up.
            deadline = time.time() + 120
            while True:
                try:
                    s = app.open(timeout_ms=5000)
                    answer = s.query("SYST:CONF?;NAME?")
                    break
                except Exception:
                    if time.time() > deadline:
                        raise
                    time.sleep(0.5)
            s.timeout = 60000
            self.assertEqual(answer, '1;"Selectable rate"')
            self.assertEqual(s.query("GRAP:COUN?;:GRAP1:SOUR?"), '1;"ADC C"')
            self.assertEqual(float(s.query("SYST:CONF:RATE?")), 4000e6)
            s.write("SYST:CONF:RATE 3932.16 MHZ")
            self.assertEqual(float(s.query("SYST:CONF:RATE?")), 3932.16e6)
            self.assertEqual(float(s.query("SYST:CONF:DACR?")), 3932.16e6)
            # Above the converter's specification: refused, not asked about.
            s.write("SYST:CONF:RATE 5500 MHZ")
            self.assertEqual([c for c, _ in errors(s)], [-221])
            self.assertEqual(float(s.query("SYST:CONF:RATE?")), 3932.16e6)
            self.assertEqual(errors(s), [])


if __name__ == "__main__":
    unittest.main()
