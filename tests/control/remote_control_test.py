"""QevApp on the virtual bench driven by a client no one here wrote: Debian's PyVISA with its
pure-Python backend, on the SCPI socket as a lab script opens it. One program for the file; each
case starts from *RST."""

import math
import mmap
import os
import socket
import struct
import sys
import threading
import time
import unittest
import urllib.request

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qev_instrument import Instrument, errors, reachable, web_socket  # noqa: E402

RATE_HZ = 4915.2e6
BIN_HZ = RATE_HZ / 65536
TONE_HZ = 1000e6
# The bench brings DAC B to the ADCs 10 dB below its full scale.
LOOPBACK_DB = -10

app = None


def setUpModule():
    global app
    app = Instrument()


def tearDownModule():
    app.stop()


class remote_control_test(unittest.TestCase):
    def setUp(self):
        self.s = app.open()
        self.s.write("*RST;*CLS")
        self.assertEqual(self.s.query("*OPC?"), "1")

    def tearDown(self):
        left = errors(self.s)
        self.s.close()
        app.sessions.remove(self.s)
        self.assertEqual(left, [], "errors left in the queue")

    # A Band 1 graph of ADC A with the looped-back DAC B at 1000 MHz, -6 dBFS, shown and then
    # stopped once it has settled, so everything read of it afterwards is one measurement.
    def tone_graph(self, readout="Peak", averaging="None"):
        s = self.s
        s.write("SOUR2:FREQ %g;:SOUR2:POW -6;:OUTP2 ON" % TONE_HZ)
        s.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC A';:GRAP1:READ '%s';:GRAP1:AVER '%s'"
                % (readout, averaging))
        s.write("GRAP:SHOW;:ABOR;:INIT")
        self.assertEqual(s.query("*OPC?"), "1")

    def test_identity_and_self_test(self):
        maker, model, serial, firmware = self.s.query("*IDN?").split(",")
        self.assertEqual((maker, model), ("Qev", "RFSoC4x2"))
        self.assertRegex(serial, r"^[0-9A-F]{24}$")
        self.assertRegex(firmware, r"^\d+\.\d+\.\d+$")
        self.assertEqual(self.s.query("*TST?"), "0")
        self.assertEqual(self.s.query("SYST:VERS?"), "1999.0")

    def test_a_graph_made_by_scpi_shows_the_generator_tone_in_its_trace_and_export(self):
        self.tone_graph()
        s = self.s
        self.assertEqual(s.query("GRAP:COUN?;LIST?"), '1;"Graph 0"')
        self.assertEqual(s.query("GRAP1:TYPE?;SOUR?;XUN?;YUN?"), '"Band 1";"ADC A";"MHz";"dBFS"')
        s.write("FORM REAL,32;BORD SWAP")
        y = s.query_binary_values("GRAP1:TRAC1?", datatype="f", container=np.array)
        s.write("FORM REAL,64;BORD NORM")
        x = s.query_binary_values("GRAP1:XDAT?", datatype="d", is_big_endian=True,
                                  container=np.array)
        self.assertEqual(len(y), 32768)
        self.assertEqual(len(x), 32768)
        peak = int(np.nanargmax(y))
        self.assertLessEqual(abs(x[peak] * 1e6 - TONE_HZ), BIN_HZ)
        self.assertLess(abs(y[peak] - (-6 + LOOPBACK_DB)), 0.2)

        # ASCII gives the same numbers; the CSV export the same text.
        s.write("FORM ASC")
        text = s.query("GRAP1:TRAC1?").split(",")
        ascii_values = np.array([float(v) for v in text], dtype=np.float32)
        ascii_values[ascii_values > 9e37] = np.nan
        np.testing.assert_array_equal(ascii_values, y)
        csv = urllib.request.urlopen("http://127.0.0.1:%d/export/graph/0.csv" % app.web_port,
                                     timeout=60).read().decode().splitlines()
        self.assertEqual(csv[0].split(",")[0], "MHz")
        rows = [r.split(",") for r in csv[1:32769]]
        self.assertEqual([r[1] if r[1] != "nan" else "9.91E+37" for r in rows], text)
        np.testing.assert_allclose([float(r[0]) for r in rows], x, rtol=1e-9)

        # A marker on the peak reads the same point.
        s.write("GRAP1:MARK1:MAX")
        mx, my = (float(v) for v in s.query("GRAP1:MARK1:X?;Y?").split(";"))
        self.assertLessEqual(abs(mx * 1e6 - TONE_HZ), BIN_HZ)
        self.assertLess(abs(my - y[peak]), 0.05)
        peak_hz = float(s.query("GRAP1:TRAC1:PEAK:FREQ?"))
        self.assertLessEqual(abs(peak_hz - TONE_HZ), BIN_HZ / 2)

    def test_the_export_of_a_graph_nobody_watches_has_its_values(self):
        self.s.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC C';:GRAP1:AVER NONE;:GRAP:SHOW")
        url = "http://127.0.0.1:%d/export/graph/0.csv" % app.web_port
        deadline = time.time() + 60
        while True:
            rows = urllib.request.urlopen(url, timeout=60).read().decode().splitlines()[1:]
            measured = sum(1 for r in rows if not r.endswith(",nan"))
            if measured >= len(rows) - 1 or time.time() > deadline:
                break
            time.sleep(0.2)
        # Every point (the first repeats a neighbour's bin, or has none yet).
        self.assertGreaterEqual(measured, len(rows) - 1)

    def test_adc_metrics_of_the_tone(self):
        self.tone_graph(readout="ADC Metrics", averaging="Large")
        s = self.s
        fundamental = float(s.query("GRAP1:TRAC1:FUND:FREQ?"))
        level = float(s.query("GRAP1:TRAC1:FUND:LEV?"))
        snr, sinad, enob = (float(v) for v in s.query("GRAP1:TRAC1:SNR?;SIN?;ENOB?").split(";"))
        sfdr = float(s.query("GRAP1:TRAC1:SFDR?"))
        nsd = float(s.query("GRAP1:TRAC1:NSD?"))
        self.assertLessEqual(abs(fundamental - TONE_HZ), BIN_HZ / 2)
        self.assertLess(abs(level - (-6 + LOOPBACK_DB)), 0.2)
        # -150 dBFS/Hz of noise over 2457.6 MHz: SNR = 16 + 150 - 10 log10(2.4576e9) - ...
        expected_snr = -(level) * -1 + 150 - 10 * math.log10(RATE_HZ / 2)
        self.assertLess(abs(snr - expected_snr), 1.0)
        self.assertLess(abs(nsd - (-150)), 1.0)
        self.assertLessEqual(sinad, snr + 1e-9)
        self.assertLess(abs(enob - (sinad - 1.76) / 6.02), 0.01)
        self.assertGreater(sfdr, 40)

    def test_group_delay_of_the_bench_cables(self):
        s = self.s
        # Noise on DAC B reaches ADC A through 2 ns and ADC B through 50 ns.
        s.write("SOUR2:FUNC NOIS;:SOUR2:NOIS:LEV -11;:OUTP2 ON")
        s.write("GRAP:CRE B1GD;:GRAP1:FROM 'ADC A';:GRAP1:SOUR 'ADC B';:GRAP:SHOW;:ABOR;:INIT")
        self.assertEqual(s.query("*OPC?"), "1")
        delay = float(s.query("GRAP1:DEL?"))
        self.assertLess(abs(delay - 48e-9), 0.5e-9)
        self.assertEqual(s.query("GRAP1:TRAC:LIST?"), '"Fitted line","ADC B"')

    def test_opc_after_init_waits_for_huge_averaging_to_settle(self):
        s = self.s
        s.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC C';:GRAP1:AVER HUGE;:GRAP:SHOW;:ABOR")
        self.assertEqual(s.query("GRAP1:AVER:COUN?"), "113")
        other = app.open()
        try:
            # *TRG, what newer pyvisa-py's assert_trigger() sends on a socket, starts it as INIT.
            s.write("*TRG")
            seen = []
            # The other client is answered while this one waits.
            waiter = threading.Thread(target=lambda: seen.append(s.query("*OPC?")))
            waiter.start()
            time.sleep(0.5)
            during = int(other.query("GRAP1:TRAC1:UPD?"))
            self.assertTrue(waiter.is_alive(), "*OPC? answered before the average settled")
            self.assertLess(during, 113)
            self.assertEqual(other.query("*IDN?").split(",")[0], "Qev")
            waiter.join(120)
            self.assertEqual(seen, ["1"])
            self.assertGreaterEqual(int(other.query("GRAP1:TRAC1:UPD?")), 113)
            # The single acquisition stopped the graphs again.
            self.assertEqual(other.query("INIT:CONT?"), "0")
        finally:
            other.close()
            app.sessions.remove(other)

    def test_bad_commands_give_their_errors(self):
        s = self.s
        s.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC A';:GRAP:SHOW")
        cases = [
            ("FOO", -113),
            ("GRAP1:FREQU:STAR 1", -113),
            ("GRAP13:TYPE 'Time'", -114),
            ("SOUR3:FREQ 1 GHZ", -114),
            ("ADC5:NYQ 1", -114),
            ("GRAP1:TRAC5?", -114),
            ("*RST 1", -108),
            ("SOUR2:POW", -109),
            ("SOUR2:FREQ 1 MS", -131),
            ("SOUR2:FREQ 'fast'", -104),
            ("GRAP9:TYPE 'Time'", -221),
            ("GRAP1:FROM 'ADC A'", -221),
            ("SYST:CONF:RATE 3000 MHZ", -221),
            ("GRAP:CRE B1PDebug", -221),
            ("SOUR2:FREQ 9 GHZ", -222),
            ("SOUR2:POW -60", -222),
            ("GRAP1:MARK1:X 99999", -222),
            ("GRAP1:SOUR 'ADC A','ADC B','ADC C','ADC D','DAC B'", -223),
            ("GRAP1:TYPE 'Nothing'", -224),
            ("GRAP1:SOUR 'ADC A','ADC A'", -224),
            ("OUTP2 MAYBE", -224),
            ("FORM REAL,16", -224),
            ("*RCL 3", -200),
        ]
        for command, code in cases:
            s.write(command)
            self.assertEqual([c for c, _ in errors(s)], [code], command)
        # None of it changed the graph.
        self.assertEqual(s.query("GRAP1:TYPE?;SOUR?"), '"Band 1";"ADC A"')

    def test_reset_leaves_every_generator_register_silent(self):
        s = self.s
        s.write("SOUR1:FREQ 500 MHZ;:OUTP1 ON;:SOUR2:FUNC NOIS;:OUTP2 ON")
        self.assertEqual(s.query("*OPC?"), "1")
        words = generator_words()
        self.assertTrue(any(w[5] != 0xFFFFFFFF for w in words), words)
        self.assertTrue(any(w[7] != 0 for w in words), words)
        s.write("*RST")
        self.assertEqual(s.query("OUTP1?;:OUTP2?;:GRAP:COUN?"), "0;0;0")
        for dac, w in enumerate(generator_words()):
            self.assertEqual(w[5], 0xFFFFFFFF, "DAC %d sine amplitude" % dac)
            self.assertEqual(w[:5] + w[6:7], [0] * 6, "DAC %d sine words" % dac)
            self.assertEqual(w[7], 0, "DAC %d noise word" % dac)

    def test_ranges_in_one_message_do_not_depend_on_their_order(self):
        s = self.s
        s.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC A';:GRAP:SHOW")
        s.write("GRAP1:FREQ:STOP 1200;STAR 1100")
        self.assertEqual(s.query("GRAP1:FREQ:STAR?;STOP?"), "1100;1200")
        s.write("GRAP1:FREQ:STAR 300 MHZ;STOP 400 MHZ")
        self.assertEqual(s.query("GRAP1:FREQ:STAR?;STOP?"), "300;400")
        s.write("GRAP1:FREQ:SPAN 50;CENT 1000")
        self.assertEqual(s.query("GRAP1:FREQ:CENT?;SPAN?"), "1000;50")
        s.write("GRAP1:Y:STOP 0;STAR -120")
        self.assertEqual(s.query("GRAP1:Y:STAR?;STOP?"), "-120;0")

    def test_a_lock_keeps_other_clients_to_queries_until_its_client_goes(self):
        s = self.s
        other = app.open()
        browser = web_socket(app.web_port)
        try:
            self.assertEqual(s.query("SYST:LOCK:REQ?"), "1")
            # The browser in charge watches while the lock is held.
            self.assertTrue(browser.bar_state_reached(3))  # WS_BAR_REMOTE_CONTROL
            self.assertEqual(other.query("SYST:LOCK:REQ?"), "0")
            other.write("SOUR2:FREQ 700 MHZ")
            self.assertEqual([c for c, _ in errors(other)], [-203])
            self.assertEqual(other.query("SOUR2:FREQ?"), "1000000000")
            s.write("SOUR2:FREQ 800 MHZ")
            self.assertEqual(s.query("*OPC?"), "1")  # done before the other client asks
            self.assertEqual(other.query("SOUR2:FREQ?"), "800000000")
            # The holder's connection ends: so does the lock.
            s.close()
            app.sessions.remove(s)
            deadline = time.time() + 30
            while other.query("SYST:LOCK:REQ?") != "1" and time.time() < deadline:
                time.sleep(0.1)
            other.write("SOUR2:FREQ 700 MHZ")
            self.assertEqual(other.query("SOUR2:FREQ?"), "700000000")
            other.write("SYST:LOCK:REL")
            self.assertEqual(other.query("SYST:LOCK:OWN?"), "0")
            # Released: the browser is in charge again.
            self.assertTrue(browser.bar_state_reached(0))  # WS_BAR_IN_CHARGE
            self.s = app.open()
        finally:
            browser.close()
            self.assertEqual(errors(other), [])
            other.close()
            app.sessions.remove(other)

    def test_without_a_listen_address_every_local_address_is_served(self):
        for host in ("127.0.0.1", "127.0.0.2"):
            self.assertTrue(reachable(host, app.scpi_port), host)

    def test_settings_through_the_menus(self):
        s = self.s
        s.write("TRIG:SOUR 'ADC B';LEV 0.25 V")
        self.assertEqual(s.query("TRIG:SOUR?;LEV?"), '"ADC B";16384')
        s.write("TRIG:SOUR FREE")
        self.assertEqual(s.query("TRIG:SOUR?"), '"Free Run"')
        s.write("ADC1:DITH OFF;:ADC1:CAL:FRE ON;:ADC1:CAL:MODE MODE2")
        self.assertEqual(s.query("ADC1:DITH?;:ADC1:CAL:FRE?;:ADC1:CAL:MODE?"), "0;1;MODE2")
        s.write("ADC1:DITH ON;:ADC1:CAL:FRE OFF;:ADC1:CAL:MODE AUTO")
        s.write("SOUR1:FREQ 1 GHZ;:SOUR1:NYQ 2")
        self.assertEqual(s.query("SOUR1:NYQ?;:SOUR1:FREQ?"), "2;3915200000")
        s.write("SOUR1:NYQ 1")
        self.assertEqual(s.query("SOUR1:NYQ?;:SOUR1:FREQ?"), "1;1000000000")
        s.write("SOUR1:FUNC SWE;:SOUR1:FREQ:STAR 200 MHZ;STOP 300 MHZ;:SOUR1:SWE:RATE 10 MHZ")
        self.assertEqual(s.query("SOUR1:FUNC?;:OUTP1?;:SOUR1:FREQ:STAR?;STOP?"),
                         "SWE;0;200000000;300000000")
        # The generator's steps: 4915.2 MHz squared times 121.5 over 2^32, 0.68 MHz/s.
        self.assertLess(abs(float(s.query("SOUR1:SWE:RATE?")) - 10e6), 0.35e6)
        self.assertEqual(s.query("SYST:CONF:LIST?;:SYST:CONF?"), '"4915.2 MHz","Selectable rate";0')
        s.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC A'")
        s.write("*SAV 1;*RST")
        self.assertEqual(s.query("GRAP:COUN?"), "0")
        s.write("*RCL 1")
        self.assertEqual(s.query("GRAP:COUN?;:GRAP1:SOUR?"), '1;"ADC A"')


    def test_what_clients_do_wrong_leaves_the_program_serving(self):
        s = self.s
        s.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC A','ADC B','ADC C','ADC D';:GRAP:SHOW")
        self.assertEqual(s.query("*OPC?"), "1")
        addr = ("127.0.0.1", app.scpi_port)
        # Binary garbage, an over-long line, a client that asks for traces and vanishes mid-reply,
        # one that asks and never reads, a flood of connections.
        with socket.create_connection(addr) as g:
            g.sendall(bytes(range(256)) * 64 + b"\n")
            g.sendall(b"GRAP1:TYPE '" + b"x" * 200000 + b"'\n")
            g.sendall(b"*IDN?\n")
            g.settimeout(60)
            self.assertTrue(g.recv(100).startswith(b"Qev,"))
        for _ in range(5):
            with socket.create_connection(addr) as v:
                v.sendall(b"FORM REAL,32;:GRAP1:TRAC1?;:GRAP1:TRAC2?;:GRAP1:TRAC3?\n")
                v.recv(10)
        silent = socket.create_connection(addr)
        silent.sendall(b"FORM ASC\n" + b"GRAP1:TRAC1?\n" * 50)
        crowd = []
        for _ in range(200):
            try:
                crowd.append(socket.create_connection(addr, timeout=10))
            except OSError:
                break
        for c in crowd:
            c.close()
        silent.close()
        # Still serving, and unchanged.
        self.assertEqual(s.query("GRAP:COUN?;:GRAP1:TYPE?"), '1;"Band 1"')
        self.assertEqual(app.process.poll(), None)


# The generator registers of the two DACs in the board's physical memory: seven sine words and
# the DAC's noise word.
def generator_words():
    with open(os.path.join(app.board_dir, "physmem"), "rb") as f:
        m = mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ)
        try:
            out = []
            for dac in range(2):
                base = 0xA0100000 + 0x10000 * dac
                sine = list(struct.unpack_from("<7I", m, base))
                noise = struct.unpack_from("<I", m, 0xA0050000 + 4 * dac)[0]
                out.append(sine + [noise])
            return out
        finally:
            m.close()


if __name__ == "__main__":
    unittest.main()
