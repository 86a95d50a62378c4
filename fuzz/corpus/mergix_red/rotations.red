TITLE type 4
INPFIL a.hkl
OUTFIL a
WAVE 1.0
TWIN
TWIN_nam rotations
TWIN_typ 4
TWIN_rot 0 0 1 90
TWIN_rot 1 1 1 120
TWIN_rot 0 0 0 45
TWIN_rot 1e30 -1e30 0 60
TWIN_ubm 0.1 0 0 0 0.1 0 0 0 0.1
TWIN_end
