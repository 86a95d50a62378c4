TITLE FePO-like crystal in P 1 21/c 1, simulated neutron intensities
INPFIL fepso.hkl
OUTFIL fepso
! made by /usr/bin/python3 tools/apps/mergix_simulate.py
! cctbx 2022.9+ds2+~3.11.2+ds1-6+b1 (direct F^2, neutron lengths), numpy 1.24.2; seed 20261230
! Reduced by: mergix fepso   (writes fepso.out, fepso.int, fepso.rej)
CELL 5.1200 6.3500 7.0800 90.000 103.500 90.000
SPGR P 1 21/c 1
WAVE 1.00000
HKL_T 1
