#!/usr/bin/python3
# Reference transforms for the Revavuz-transform tests, from numpy.fft.
#   /usr/bin/python3 tools/fft_reference.py > lib/core/tests/data/fft/numpy_fft.txt
# Library versions are written into the output's header.
#
# Input of every case: value j (0-based, column order) is
#   cos(0.7 j) + i sin(0.3 j^2 mod 7)
# rounded to single precision, as the test builds it.
# Rows: case name, flat index (0-based, column order), real, imaginary.
import numpy as np

def data(n):
    j = np.arange(n, dtype=np.float64)
    x = np.cos(0.7 * j) + 1j * np.sin(np.fmod(0.3 * j * j, 7.0))
    return x.astype(np.complex64).astype(np.complex128)

def emit(name, dims, y):
    flat = np.asarray(y).reshape(-1, order="F")
    for k, v in enumerate(flat):
        print(f"{name} {k} {v.real:.17e} {v.imag:.17e}")

print(f"# numpy {np.__version__}")
# Power-of-two 1-D: forward unscaled, negative exponent.
for n in (2, 64, 1024):
    emit(f"pow2_fwd_{n}", (n,), np.fft.fft(data(n)))
    emit(f"pow2_inv_{n}", (n,), np.fft.ifft(data(n)))
# Mixed radix over all axes: unitary, negative exponent forward.
for n in (7, 30, 97, 100, 360):
    emit(f"nd_fwd_{n}", (n,), np.fft.fft(data(n), norm="ortho"))
    emit(f"nd_inv_{n}", (n,), np.fft.ifft(data(n), norm="ortho"))
x = data(24).reshape((4, 6), order="F")
emit("nd_4x6_axis1", (4, 6), np.fft.fft(x, axis=0, norm="ortho"))
emit("nd_4x6_axis2", (4, 6), np.fft.fft(x, axis=1, norm="ortho"))
emit("nd_4x6_all_inv", (4, 6), np.fft.ifftn(x, norm="ortho"))
x = data(3 * 5 * 2).reshape((3, 5, 2), order="F")
emit("nd_3x5x2_axes31", (3, 5, 2), np.fft.fftn(x, axes=(2, 0), norm="ortho"))
# 3-D grid: isign +1 positive exponent unscaled, -1 negative exponent and 1/N.
x = data(8 * 16 * 8).reshape((8, 16, 8), order="F")
emit("grid_8x16x8_p1", (8, 16, 8), np.fft.ifftn(x) * x.size)
emit("grid_8x16x8_m1", (8, 16, 8), np.fft.fftn(x) / x.size)
