! Electron-diffraction planes of rock salt: a tilt series about the 220 row.
! Each plane: |u1| |u2| (reciprocal angstroms), the angle between them, the
! tilt about the common row (degrees) and the centring letter; the text
! after "!" is the plane's title.
camera_constant  1.0
angular_tolerance  2.0
reciprocal_length_tolerance  0.01
max_unindexed  0
reciprocal_bases
    0.5015    0.3546     45.00    0.00  P  ! zone [0 0 1]
    0.5015    0.5881     31.48   35.26  P  ! zone [1 -1 2]
    0.5015    0.3071     35.26   90.00  P  ! zone [1 -1 0]
end_reciprocal_bases
