TITLE Golden case: propagation vector, domain averaging, P m -3 m
INPFIL domains.hkl
OUTFIL domains
CELL 4.0 4.0 4.0 90 90 90
SPGR P m -3 m
WAVE 1.0
HKL_T 1
KVEC 0.5 0 0
DOMAIN
