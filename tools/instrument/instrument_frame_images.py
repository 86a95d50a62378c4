#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes lib/instrument/tests/data/instrument/frame_images.txt: the images of
# one detector frame in the layouts 1, 3 and 4, computed with numpy from the
# frame's cells C (the numor's column of counts):
#   layout 1: C.reshape((H, V), order='F')
#   layout 3: C.reshape((H, V))[::-1]
#   layout 4: np.rot90(layout 1, 2)
# Run by hand: /usr/bin/python3 tools/instrument/instrument_frame_images.py
import numpy as np
import pathlib

H, V = 5, 3
# Distinct, non-monotonic cells so that any misplaced element shows.
C = np.array([(7 * k + 3) % 17 + 0.25 * k for k in range(H * V)], dtype=np.float64)
img1 = C.reshape((H, V), order='F')
img3 = C.reshape((H, V))[::-1]
img4 = np.rot90(img1, 2)

out = pathlib.Path(__file__).resolve().parents[2] / 'lib/instrument/tests/data/instrument/frame_images.txt'
with open(out, 'w') as f:
    f.write('# /usr/bin/python3 tools/instrument/instrument_frame_images.py, numpy %s\n' % np.__version__)
    f.write('# H V, then the cells C, then per layout: the layout code and the image\n')
    f.write('# rows r = 1..H, each holding Image(r, 1..V)\n')
    f.write('%d %d\n' % (H, V))
    f.write(' '.join('%.2f' % x for x in C) + '\n')
    for code, img in ((1, img1), (3, img3), (4, img4)):
        f.write('%d\n' % code)
        for r in range(H):
            f.write(' '.join('%.2f' % x for x in img[r]) + '\n')
