#!/usr/bin/python3
# Reads the golden SHELX templates of the writer tests with cctbx and checks
# that each gives the group it was written for. Run by hand from the
# repository root:
#   /usr/bin/python3 tools/formats/shelx_template_cctbx.py
# writes lib/formats/tests/data/shelx/template_cctbx.txt (one line per file:
# name, the symbol, what iotbx.shelx.crystal_symmetry_from_ins.extract_from
# gives, and "same" when its group equals sgtbx.space_group_info(symbol)).
import os
import cctbx
from cctbx import sgtbx
from iotbx.shelx import crystal_symmetry_from_ins

DATA = "lib/formats/tests/data/shelx"
CASES = [("template_p-1.ins", "P -1"), ("template_p21c.ins", "P 1 21/c 1"),
         ("template_c2c.ins", "C 1 2/c 1"), ("template_fm-3m.ins", "F m -3 m"),
         ("template_r-3h.ins", "R -3 :H"), ("template_pnma.ins", "P n m a"),
         ("template_p4nmm2.ins", "P 4/n m m :2"), ("template_p4nmm1.ins", "P 4/n m m :1")]
out = ["# iotbx.shelx.crystal_symmetry_from_ins.extract_from on each golden file,",
       "# cctbx %s; command: /usr/bin/python3 tools/formats/shelx_template_cctbx.py" %
       getattr(cctbx, "__version__", "(Debian python3-cctbx)")]
failed = False
for name, symbol in CASES:
    path = os.path.join(DATA, name)
    text = open(path).read()
    try:
        cs = crystal_symmetry_from_ins.extract_from(path)
        got = str(cs.space_group_info())
        same = cs.space_group() == sgtbx.space_group_info(symbol).group()
        result = "same" if same else "DIFFERENT"
        failed |= not same
    except Exception as e:  # the origin-error file has no LATT or SYMM
        got = "error: %s" % type(e).__name__
        result = "ERROR line" if " ERROR: Origin not at -1 " in text else "UNREADABLE"
        failed |= result != "ERROR line"
    out.append("%s | %s | %s | %s" % (name, symbol, got, result))
with open(os.path.join(DATA, "template_cctbx.txt"), "w") as f:
    f.write("\n".join(out) + "\n")
print("\n".join(out))
raise SystemExit(1 if failed else 0)
