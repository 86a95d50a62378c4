TITLE many
INPFIL a.hkl
OUTFIL a
TWIN
TWIN_typ 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_mat 1 0 0 0 1 0 0 0 1
TWIN_end
CELL 5 5 5 90 90 90
