#!/usr/bin/env python3
"""A trace download as REAL,32 into numpy: the x values and a spectrum of ADC C (the virtual
bench's test tones) at full resolution, as the CSV export gives them, with the time it took.

    python3 trace_download.py TCPIP0::<board>::5025::SOCKET
"""

import sys
import time

import numpy as np
import pyvisa

resource = sys.argv[1] if len(sys.argv) > 1 else "TCPIP0::127.0.0.1::5025::SOCKET"
rm = pyvisa.ResourceManager("@py")
q = rm.open_resource(resource, read_termination="\n", write_termination="\n", timeout=120000)

q.write("*RST;*CLS")
q.write("GRAP:CRE 'Band 1';:GRAP1:SOUR 'ADC C';:GRAP1:AVER MOD;:GRAP:SHOW;:ABOR;:INIT")
q.query("*OPC?")

# Little-endian blocks, as PyVISA reads them by default.
q.write("FORM REAL,32;BORD SWAP")
x = q.query_binary_values("GRAP1:XDAT?", datatype="f", container=np.array)
start = time.perf_counter()
y = q.query_binary_values("GRAP1:TRAC1?", datatype="f", container=np.array)
took = time.perf_counter() - start
units = q.query("GRAP1:XUN?;YUN?").replace('"', "").split(";")

print("%d points in %.2f ms (%.1f MB/s)" % (len(y), took * 1e3, len(y) * 4 / took / 1e6))
strongest = np.argsort(np.nan_to_num(y, nan=-999))[::-1]
shown = []
for i in strongest:
    if all(abs(i - j) > 50 for j in shown):
        shown.append(i)
    if len(shown) == 3:
        break
for i in shown:
    print("  %10.4f %s  %7.2f %s" % (x[i], units[0], y[i], units[1]))

error = q.query("SYST:ERR?")
q.close()
if not error.startswith("0,"):
    sys.exit("instrument error: " + error)
if len(y) != len(x) or len(y) == 0:
    sys.exit("trace and x values differ in length")
