! The constant-wavelength .pik lines of the plotter's pik test, written by
! gfortran with the file's formats, as the expected file of that test:
!   gfortran -o /tmp/pikref tools/apps/tracewell_pik_reference.f90 && \
!     (cd apps/tracewell/tests/data/peakfit && /tmp/pikref)
! The fit state is the one the test sets up: two peaks in use (a third
! entry of the list is not), three background points.
program pik_reference
  implicit none
  real(4) :: v(17), bx(3), chi2
  integer :: c(17), k, j
  character(len=33) :: notes(9)
  notes = [character(len=33) :: " <= Kalph2/Kalph1 ratio  &  Flag ", " <= Asymmetry-1(S_L)     &    '  ", &
           " <= Asymmetry-2(D_L)     &    '  ", " <= Parameter  U         &    '  ", &
           " <= Parameter  V         &    '  ", " <= Parameter  W         &    '  ", &
           " <= Parameter  Z         &    '  ", " <= Parameter Eta0       &    '  ", &
           " <= Parameter  X         &    '  "]
  v = [0.5, 0.0123456, 0.0, 0.0045, -0.0032, 0.011, 0.0005, 0.3, 0.001, &
       100.5, 110.25, 120.125, 15.5, 12345.678, 0.012, -0.05, 25.25]
  c = [1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1]
  bx = [10.5, 20.0, 30.25]
  chi2 = 1.234567
  open(1, file="expected_cw.pik", status="replace")
  write(1, "(a)") "Silicon test pattern"
  write(1, "(a)") "! Ang_init   Ang_fin  Nbac Npeak  Ncyc   Inte  Inst  Jobt  Cont Weight Corr Constr   Percent"
  write(1, "(2f10.4,10i6)") 10.5, 30.25, 3, 2, 30, 0, 0, 0, 0, 70, 0, nint(12.5)
  write(1, "(2f12.6,a)") 1.540560, 1.544390, "  <=  Lambda1 & Lambda2"
  write(1, "(a)") "!  Global Profile Parameters:"
  do k = 1, 9
    write(1, "(f14.6,4x,i2,5x,a)") v(k), c(k), notes(k)
  end do
  write(1, "(a)") "!  Background Parameters:"
  write(1, "(a)") "!     2Theta        Background   Flag "
  do k = 1, 3
    write(1, "(2f14.4,i6)") bx(k), v(9 + k), c(9 + k)
  end do
  write(1, "(a)") "!  Reflection Parameters:"
  write(1, "(a)") "!       2Theta     Intensity    Shift-FWHM     Shift-Eta    Flags "
  ! The second peak block: 25.25, 999.5, 0.0, 0.0 with codes 1 1 0 0.
  write(1, "(f14.6,f14.3,2f14.6,4i3)") v(13), v(14), v(15), v(16), c(13), c(14), c(15), c(16)
  write(1, "(f14.6,f14.3,2f14.6,4i3)") v(17), 999.5, 0.0, 0.0, 1, 1, 0, 0
  write(1, "(a,f14.6)") "!  Chi2 = ", chi2
  close(1)
  ! The G14.6 forms of the reader's documentation.
  write(*, "(a,g14.6,a)") "[", 1.234567, "]"
  write(*, "(a,g14.6,a)") "[", 0.0123456, "]"
  ! I4.4 overflow in a name field.
  write(*, "(a,2(i4.4,a))") "run-", 12345, "-", 23, ".pik"
end program pik_reference
