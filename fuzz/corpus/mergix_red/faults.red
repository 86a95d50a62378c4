TITLE faults
INPFIL a.hkl
OUTFIL a
CELL 5 5 5 120 120 120
SCALE nan
KVEC 0.5 x
TWIN
TWIN_typ 4
TWIN_mac D9 ! machine
TWIN_mat 1 0 0 ! 0 1 0 0 0 1
TWIN_end
