TITLE Golden case: twinned crystal, type 1, two domains
INPFIL twinned.col
OUTFIL twinned
SPGR P m m m
WAVE 1.2
HKL_T 4
TWIN
TWIN_nam Domain 2 on a doubled cell
TWIN_typ    1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 0.5 0 0 0 0.5 0 0 0 0.5
TWIN_spg I m m m
TWIN_end
