"""Who may reach and drive the SCPI server: its listen address."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qev_instrument import Instrument, reachable  # noqa: E402

app = None


def setUpModule():
    global app
    app = Instrument(settings='scpi_listen_address "127.0.0.1"\n')


def tearDownModule():
    app.stop()


class remote_access_test(unittest.TestCase):
    def test_a_server_on_127_0_0_1_is_not_reachable_on_127_0_0_2(self):
        self.assertTrue(reachable("127.0.0.1", app.scpi_port))
        self.assertFalse(reachable("127.0.0.2", app.scpi_port))
        self.assertEqual(app.open().query("*OPC?"), "1")


if __name__ == "__main__":
    unittest.main()
