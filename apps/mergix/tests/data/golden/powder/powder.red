TITLE Golden case: powder-type layout, P 4/m m m
INPFIL powder.hkl
OUTFIL powder
CELL 4.0 4.0 6.0 90 90 90
SPGR P 4/m m m
WAVE 1.5
HKL_T 1
POWDER
STATI
SCALE 2.0
