#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Selected-area images written by the stackfit program, read back with numpy.

    /usr/bin/python3 tools/apps/stackfit_sadp_images.py [--program PATH] [--check]

Runs the built program on the bundled cobalt example (examples/stackfit/
cobalt_faults.skf) turned into four selected-area runs in a scratch
directory, KESTREL at the engine's data.sfc:

  half/log     SYMM UNKNOWN (the engine finds 6/mmm, which maps l to -l),
               SADP 1 2 0 1 (h0l plane, l up to 2, logarithmic, brightness 1)
  half/linear  the same with linear scaling (SADP 1 2 1 1)
  full/log     SYMM -3M (no l -> -l mirror), SADP 3 2 0 1 (hhl plane)
  full/linear  the same with linear scaling

and reads each .sadp with numpy.fromfile(f, ">u2").reshape(-1, 256):

  - file size: half layout 131584 bytes (128 + 127 lines, two zero lines,
    512 bytes each), full layout 131072 bytes (256 lines);
  - every pixel <= 32767; the first column zero;
  - half layout: lines 128..254 equal lines 126..0, lines 255 and 256 zero,
    and every line symmetric about the centre column (index 128);
  - full layout: line j left of the centre is line 255 - j right of it
    (img[j, 128 - q] == img[255 - j, 128 + q], q = 1..127): the left half
    holds row g at l = (j - 128) dl, the right half at (127 - j) dl;
  - logarithmic scale: the strongest peak L1 maps to (32767 - 1) x 1, so
    32766 is present; linear scale: the second peak L2 maps to 32766 and the
    strongest saturates at 32767 unless it is as strong as L2 (in the full
    layout the peaks at l and -l of the 00l row are a Friedel pair of equal
    intensity, so there L1 = L2), so 32766 is present and nothing exceeds
    32767;
  - both scales show the same intensities through increasing maps: wherever
    the log image orders two pixels by more than one count, unsaturated
    linear pixels are in the same order (or equal).

The program's pixels are always 16 bits deep (no input selects 8 bits); the
two 8-bit layouts (65536 bytes each) are written only by the engine's image
writer and checked by its own tests.

The program is --program PATH, else $STACKFIT_PROGRAM, else bin/stackfit in
the working directory or one of its parents (ctest runs in the build tree),
else build/asan/bin/stackfit or build/release/bin/stackfit of the repository.
Exit 1 on a failed check, 77 (skipped) without numpy or without the program.
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
EXAMPLE = os.path.join(ROOT, "examples", "stackfit", "cobalt_faults.skf")
DATA_SFC = os.path.join(ROOT, "apps", "stackfit", "engine", "data", "data.sfc")
CALCULATION = "POWDER 5 90 0.02 BCKG_LEVEL 50 SCALEF 20"

CASES = [  # name, symmetry word, SADP line, layout
    ("half_log", "UNKNOWN", "SADP 1 2 0 1", "half"),
    ("half_linear", "UNKNOWN", "SADP 1 2 1 1", "half"),
    ("full_log", "-3M", "SADP 3 2 0 1", "full"),
    ("full_linear", "-3M", "SADP 3 2 1 1", "full"),
]
SIZES = {"half": 131584, "full": 131072}


def find_program():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from program_finder import find_program as find
    return find("stackfit", ROOT)


def run_case(program, scratch, name, symmetry, sadp):
    text = open(EXAMPLE).read()
    assert CALCULATION in text and "SYMM UNKNOWN" in text
    text = text.replace(CALCULATION, sadp).replace("SYMM UNKNOWN", "SYMM " + symmetry)
    directory = os.path.join(scratch, name)
    os.makedirs(directory)
    with open(os.path.join(directory, name + ".skf"), "w") as f:
        f.write(text)
    shutil.copy(DATA_SFC, os.path.join(directory, "data.sfc"))
    env = dict(os.environ, KESTREL=".")
    run = subprocess.run([program, name + ".skf"], cwd=directory, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=300, env=env)
    screen = run.stdout.decode("utf-8", "replace")
    if run.returncode != 0 or "Stackfit ended normally" not in screen:
        raise RuntimeError("%s: the run failed (status %d):\n%s" % (name, run.returncode, screen))
    return os.path.join(directory, name + ".sadp")


def check_image(np, path, layout, log_scale, failures, name):
    size = os.path.getsize(path)
    if size != SIZES[layout]:
        failures.append("%s: %d bytes, expected %d" % (name, size, SIZES[layout]))
        return None
    img = np.fromfile(path, ">u2").reshape(-1, 256).astype(np.int64)
    if img.max() > 32767:
        failures.append("%s: a pixel of %d exceeds 32767" % (name, img.max()))
    if np.any(img[:, 0] != 0):
        failures.append("%s: the first column is not zero" % name)
    q = np.arange(1, 128)
    if layout == "half":
        if img.shape[0] != 257:
            failures.append("%s: %d lines, expected 257" % (name, img.shape[0]))
            return None
        for i in range(127):
            if not np.array_equal(img[128 + i], img[126 - i]):
                failures.append("%s: line %d differs from line %d" % (name, 128 + i, 126 - i))
                break
        if np.any(img[255:] != 0):
            failures.append("%s: the two padding lines are not zero" % name)
        if not np.array_equal(img[:, 128 - q], img[:, 128 + q]):
            failures.append("%s: a line is not symmetric about the centre column" % name)
    else:
        if img.shape[0] != 256:
            failures.append("%s: %d lines, expected 256" % (name, img.shape[0]))
            return None
        j = np.arange(256)
        left = img[j][:, 128 - q]
        right = img[255 - j][:, 128 + q]
        if not np.array_equal(left, right):
            failures.append("%s: the left half is not the right half turned about the centre" % name)
    values = set(np.unique(img).tolist())
    if 32766 not in values:
        failures.append("%s: no pixel of 32766 (the reference peak)" % name)
    if log_scale and 32767 in values:
        failures.append("%s: a saturated pixel on the logarithmic scale" % name)
    if img.max() == 0:
        failures.append("%s: the image is empty" % name)
    return img


def check_same_order(np, log_img, lin_img, failures, name):
    # Pixels drawn in both images (nonzero in the log image, unsaturated in
    # the linear one); the log pixel is an increasing function of the
    # intensity, the linear pixel too, up to rounding by one count.
    mask = (log_img > 0) & (lin_img < 32767)
    a = log_img[mask]
    b = lin_img[mask]
    order = np.argsort(a, kind="stable")
    a, b = a[order], b[order]
    # For every pair with a[i] + 1 < a[k], b[i] <= b[k]: the running maximum
    # of b over the log pixels below a - 1 never exceeds b.
    worst = 0
    for value in np.unique(a):
        below = b[a < value - 1]
        if below.size and below.max() > b[a == value].min():
            worst = max(worst, int(below.max() - b[a == value].min()))
    if worst > 1:
        failures.append("%s: the log and linear images order the intensities differently (by %d)" % (name, worst))


def main():
    try:
        import numpy as np
    except ImportError:
        print("numpy is not available: skipped")
        return 77
    program = find_program()
    if not program or not os.access(program, os.X_OK):
        print("the stackfit program was not found (--program PATH or STACKFIT_PROGRAM): skipped")
        # Run by ctest (tools/run_check.py) the build holds it: missing, it fails.
        return 1 if os.environ.get("KESTREL_CHECK_STRICT") == "1" else 77
    failures = []
    images = {}
    with tempfile.TemporaryDirectory(prefix="stackfit_sadp_") as scratch:
        for name, symmetry, sadp, layout in CASES:
            try:
                path = run_case(program, scratch, name, symmetry, sadp)
            except (RuntimeError, subprocess.TimeoutExpired) as error:
                failures.append(str(error))
                continue
            img = check_image(np, path, layout, name.endswith("_log"), failures, name)
            if img is not None:
                images[name] = img
                print("%-12s %6d bytes, %3d lines, max %5d, %5d nonzero pixels" %
                      (name, os.path.getsize(path), img.shape[0], img.max(), int((img > 0).sum())))
    for layout in ("half", "full"):
        log_img, lin_img = images.get(layout + "_log"), images.get(layout + "_linear")
        if log_img is not None and lin_img is not None:
            check_same_order(np, log_img, lin_img, failures, layout)
    if failures:
        print("\n".join(failures))
        return 1
    print("selected-area images: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
