TITLE Golden case: plain layout, P 1 21/c 1
INPFIL plain.hkl
OUTFIL plain
CELL 5.0 6.0 7.0 90 100 90
SPGR P 1 21/c 1
WAVE 1.0
HKL_T 1
