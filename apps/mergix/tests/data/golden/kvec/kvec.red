TITLE Golden case: propagation vector, star written, P m m m
INPFIL kvec.hkl
OUTFIL kvec
CELL 4.0 5.0 6.0 90 90 90
SPGR P m m m
WAVE 1.0
HKL_T 1
KVEC 0 0 0.25
