TITLE Golden case: flipping ratios, P 1
INPFIL flipping.bpbres
OUTFIL flipping
CELL 5.0 6.0 7.0 90 90 90
SPGR P 1
WAVE 0.84
HKL_T 8
