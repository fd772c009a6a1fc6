"""Runs an example script of examples/ as a user would, against a QevApp of its own: the script
is given the instrument's VISA resource and must end with status 0."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qev_instrument import Instrument  # noqa: E402

with Instrument() as app:
    r = subprocess.run([sys.executable, sys.argv[1], app.resource], timeout=500)
    if r.returncode != 0:
        print(app.output()[-4000:])
    sys.exit(r.returncode)
