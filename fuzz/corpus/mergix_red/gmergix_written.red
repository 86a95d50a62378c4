TITLE Si
INPFIL si.hkl
OUTFIL si
CELL     5.431000    5.431000    5.431000     90.0000     90.0000     90.0000
SPGR F d -3 m
WAVE      1.50000
HKL_T    3
TRANSF       1.0000      0.0000      0.0000      0.0000      1.0000      0.0000      0.0000      0.0000      1.0000
NFRDL 
SCALE    1.000    
POWDER 
EPSIL       0.0500
KVEC       0.5000      0.0000     -0.2500
DOMAIN 
TWIN 
TWIN_nam Si twin
TWIN_typ    2
TWIN_mat       2.0000      0.0000      0.0000      0.0000      1.0000      0.0000      0.0000      0.0000      1.0000
TWIN_mac 
TWIN_spg F d -3 m
TWIN_end 
