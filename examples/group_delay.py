#!/usr/bin/env python3
"""A transfer measurement of group delay: noise from DAC B reaches ADC A and ADC B through two
cables; a "Band 1 Xfer Group Delay" graph from ADC A to ADC B measures the difference of their
delays (48 ns on the virtual bench), and the script also downloads the group-delay curve.

    python3 group_delay.py TCPIP0::<board>::5025::SOCKET
"""

import sys

import numpy as np
import pyvisa

resource = sys.argv[1] if len(sys.argv) > 1 else "TCPIP0::127.0.0.1::5025::SOCKET"
rm = pyvisa.ResourceManager("@py")
q = rm.open_resource(resource, read_termination="\n", write_termination="\n", timeout=120000)

q.write("*RST;*CLS")
q.write("SOUR2:FUNC NOIS;:SOUR2:NOIS:LEV -11;:OUTP2 ON")
q.write("GRAP:CRE B1GD;:GRAP1:FROM 'ADC A';:GRAP1:SOUR 'ADC B'")
q.write("GRAP:SHOW;:ABOR;:INIT")
q.query("*OPC?")

delay_ns = float(q.query("GRAP1:DEL?")) * 1e9
print("average delay over the middle of the view: %.3f ns" % delay_ns)

# Curve 1 is the fitted line, curve 2 the measured group delay (NaN where the phase is bad).
q.write("FORM REAL,32;BORD SWAP")
mhz = q.query_binary_values("GRAP1:XDAT?", datatype="f", container=np.array)
ns = q.query_binary_values("GRAP1:TRAC2?", datatype="f", container=np.array)
good = np.isfinite(ns)
band = good & (mhz > 200) & (mhz < 2200)
print("group delay 200 ... 2200 MHz: median %.3f ns, spread %.3f ns over %d bins"
      % (np.median(ns[band]), np.std(ns[band]), band.sum()))

q.write("OUTP2 OFF")
error = q.query("SYST:ERR?")
q.close()
if not error.startswith("0,"):
    sys.exit("instrument error: " + error)
if abs(delay_ns - 48) > 1:
    sys.exit("the bench's cables differ by 48 ns; measured %.3f ns" % delay_ns)
