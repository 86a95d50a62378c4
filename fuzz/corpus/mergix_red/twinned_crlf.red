TITLE Twinned crystal, merohedral twin by a fourfold axis
INPFIL   twinned.hkl
OUTFIL twinned
! a comment line, and a blank line below

CELL 5.431 5.431 7.25 90 90 90
SPGR  P 4/m
WAVE 0.8
HKL_T 4
TRANSF 0 1 0 1 0 0 0 0 -1
STATI
NFRDL
SCALE 2.5
EPSIL 0.02
WARN 0.3
KVEC 0.5 0 0
DOMAIN
POWDER
TWIN
TWIN_nam A twin by 4 along c
TWIN_typ    1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 0 -1 0 1 0 0 0 0 1
TWIN_ubm 0.1 0 0 0 0.1 0 0 0 0.2
TWIN_mac D19
TWIN_spg   P 4
TWIN_end
WAVE 1.2
