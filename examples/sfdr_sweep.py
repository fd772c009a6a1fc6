#!/usr/bin/env python3
"""A generator sweep reading SFDR per frequency: DAC B steps through tones, a Band 1 graph of
ADC A with the "ADC Metrics" readout measures each one, settled, and the script prints one line
per tone. On the virtual bench (and on a board with DAC B looped back to ADC A) it runs as it
stands:

    python3 sfdr_sweep.py TCPIP0::<board>::5025::SOCKET
"""

import sys

import pyvisa

resource = sys.argv[1] if len(sys.argv) > 1 else "TCPIP0::127.0.0.1::5025::SOCKET"
rm = pyvisa.ResourceManager("@py")
q = rm.open_resource(resource, read_termination="\n", write_termination="\n", timeout=120000)
print(q.query("*IDN?"))

q.write("*RST;*CLS")
q.write("SOUR2:POW -6;:OUTP2 ON")
q.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC A';:GRAP1:READ 'ADC Metrics';:GRAP1:AVER LARG")
# Shown on the monitor and in every browser; stopped, so each INIT is one settled measurement.
q.write("GRAP:SHOW;:ABOR")

print("tone MHz   level dBFS  SFDR dBc  spur MHz    SNR dB  ENOB")
for mhz in range(200, 2401, 440):
    q.write("SOUR2:FREQ %d MHZ" % mhz)
    q.write("INIT")
    q.query("*OPC?")  # answers once the average has settled
    level = float(q.query("GRAP1:TRAC1:FUND:LEV?"))
    sfdr = float(q.query("GRAP1:TRAC1:SFDR?"))
    spur = float(q.query("GRAP1:TRAC1:SFDR:FREQ?")) / 1e6
    snr = float(q.query("GRAP1:TRAC1:SNR?"))
    enob = float(q.query("GRAP1:TRAC1:ENOB?"))
    print("%8d   %10.2f  %8.2f  %8.2f  %8.2f  %4.2f" % (mhz, level, sfdr, spur, snr, enob))

q.write("OUTP2 OFF")
error = q.query("SYST:ERR?")
q.close()
if not error.startswith("0,"):
    sys.exit("instrument error: " + error)
