#!/usr/bin/python3
"""Hand-run oracle: writes the X-ray fixtures of lib/tables/tests/data/ from cctbx.

  xray_form_it1992.txt      f0(s) of every it1992 scatterer (without "Hiso",
                            "O2-") at s = 0, 0.2, ..., 2.0 1/A, by
                            xray_scattering.it1992(label).fetch().at_stol(s);
                            the row "d" is cctbx's "H".
  anomalous_sasaki_henke.txt  for each element Z = 1..97 and each anode K-alpha1
                            (Cr 2.28988, Fe 1.93631, Cu 1.54059, Mo 0.70932,
                            Ag 0.55942 A), the range of f' and of f'' that
                            cctbx's sasaki and henke tables give over
                            lambda * (1 - 0.01 .. 1 + 0.01), 21 samples per table.

Usage: /usr/bin/python3 tools/tables/xray_oracle.py
"""
import os
import re

import cctbx
from cctbx.eltbx import henke, sasaki, tiny_pse, xray_scattering

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(os.path.dirname(os.path.dirname(HERE)), "lib", "tables", "tests", "data")
def cctbx_version():
    import subprocess
    try:
        deb = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "python3-cctbx"],
                             capture_output=True, text=True).stdout
    except OSError:
        deb = ""
    return f"{getattr(cctbx, '__version__', 'unknown')} (Debian python3-cctbx {deb or 'unknown'})"


VERSION = cctbx_version()
COMMAND = "/usr/bin/python3 tools/tables/xray_oracle.py"
S_VALUES = [0.2 * i for i in range(11)]
ANODES = [("Cr", 2.28988), ("Fe", 1.93631), ("Cu", 1.54059), ("Mo", 0.70932), ("Ag", 0.55942)]
WINDOW = 0.01


def key_of(label):
    special = {"Cval": "cv", "Sival": "siv"}
    if label in special:
        return special[label]
    m = re.fullmatch(r"([A-Z][a-z]?)(?:(\d)([+-]))?", label)
    return m.group(1).lower() + (m.group(3) + m.group(2) if m.group(2) else "")


def write_form_factors():
    lines = [f"# f0(s) from cctbx {VERSION} xray_scattering.it1992(label).fetch().at_stol(s)",
             f"# written by: {COMMAND}",
             "# key (lower case, sign before digit) label then f0 at s = "
             + " ".join(f"{s:.1f}" for s in S_VALUES) + " 1/A"]
    labels = [it.label() for it in xray_scattering.it1992_iterator()
              if it.label() not in ("Hiso", "O2-")]
    for key, label in [(key_of(l), l) for l in labels] + [("d", "H")]:
        g = xray_scattering.it1992(label, True).fetch()
        lines.append(f"{key} {label} " + " ".join(f"{g.at_stol(s):.9g}" for s in S_VALUES))
    with open(os.path.join(DATA, "xray_form_it1992.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def write_anomalous():
    lines = [f"# f' and f'' ranges from cctbx {VERSION} eltbx.sasaki and eltbx.henke,"
             f" table(symbol, exact=True).at_angstrom(l) for l = lambda*(1-{WINDOW})"
             f"..lambda*(1+{WINDOW}), 21 samples each",
             f"# written by: {COMMAND}",
             "# Z symbol column(1-5: Cr Fe Cu Mo Ag) tables(s=sasaki h=henke -=none)"
             " fp_min fp_max fpp_min fpp_max"]
    for z in range(1, 98):
        symbol = tiny_pse.table(z).symbol()
        for col, (_anode, lam) in enumerate(ANODES, start=1):
            names, fp, fpp = "", [], []
            for table, name in ((sasaki, "s"), (henke, "h")):
                try:
                    t = table.table(symbol, True)
                except (RuntimeError, ValueError):
                    continue
                names += name
                for i in range(21):
                    r = t.at_angstrom(lam * (1 - WINDOW + 2 * WINDOW * i / 20))
                    fp.append(r.fp())
                    fpp.append(r.fdp())
            if not names:
                lines.append(f"{z} {symbol} {col} - 0 0 0 0")
            else:
                lines.append(f"{z} {symbol} {col} {names} {min(fp):.4f} {max(fp):.4f} "
                             f"{min(fpp):.4f} {max(fpp):.4f}")
    with open(os.path.join(DATA, "anomalous_sasaki_henke.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    write_form_factors()
    write_anomalous()
