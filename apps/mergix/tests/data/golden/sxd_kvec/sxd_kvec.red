TITLE Golden case: SXD file with propagation vectors, P m m m
INPFIL sxd_kvec.sxd
OUTFIL sxd_kvec
CELL 4.0 5.0 6.0 90 90 90
SPGR P m m m
HKL_T 7
KVEC 0 0 0.25
