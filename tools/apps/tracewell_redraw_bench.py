#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The plotter's redraw benchmark: one full redraw (Plot_Profiles) of the
100,000-point, three-phase profile file against a bare QPainter drawPolyline
of the same points on an image of the canvas's size, timed in the same run.

    /work/wtbuild.sh release tracewell_redraw_bench     (or any Release tree)
    /usr/bin/python3 tools/apps/tracewell_redraw_bench.py build/release/apps/tracewell/tests/tracewell_redraw_bench [REPEATS [WIDTH HEIGHT]]

Writes the file of tools/apps/tracewell_prf_fixtures.py --bench into a
temporary directory and runs the benchmark on it twice: on the Qt backend
(offscreen), and on the headless one, which keeps the display list and paints
nothing (the share of the plotter and the layer without the painting).
"""
import os
import subprocess
import sys
import tempfile


def main(argv):
    bench = os.path.abspath(argv[0])
    rest = argv[1:] or ["15"]
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        prf = os.path.join(tmp, "bench.prf")
        subprocess.run([sys.executable, os.path.join(here, "tracewell_prf_fixtures.py"), "--bench", prf], check=True)
        for gui in ("qt", "headless"):
            env = dict(os.environ, KESTREL_GUI=gui, QT_QPA_PLATFORM="offscreen", HOME=tmp)
            out = subprocess.run([bench, prf] + rest, check=True, capture_output=True, text=True, env=env, cwd=tmp)
            sys.stdout.write(out.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
