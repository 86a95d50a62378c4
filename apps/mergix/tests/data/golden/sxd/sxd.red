TITLE Golden case: SXD file, P m m m
INPFIL sxd.sxd
OUTFIL sxd
CELL 4.0 5.0 6.0 90 90 90
SPGR P m m m
HKL_T 7
