! The constant-wavelength .pik lines of the plotter's pik test, and the
! head of the fit listing (stem_pf.out up to its count of refined
! parameters) for the same fit state, written by gfortran with the files'
! formats, as the expected files of those tests (the listing's title is
! written trimmed, as the plotter writes it):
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
  open(2, file="expected_head.out", status="replace")
  write(2, "(a)") " ", " "
  write(2, "(a)") "            ------------------------------------ "
  write(2, "(a)") "     --- PROGRAM: Kurvant (Embedded in Tracewell-2006 ---"
  write(2, "(a)") "            (Kestrel suite developers)"
  write(2, "(a)") "                (version 5.0 November - 2015) "
  write(2, "(a)") "            ------------------------------------ "
  write(2, "(/,a,a)") " => TITLE: ", "Silicon test pattern"
  write(2, "(/,a)") " => 2Theta range, peaks and cycles read "
  write(2, "(a,1x,f12.6)") " => 2Theta(init)    :", 10.5
  write(2, "(a,1x,f12.6)") " => 2Theta(fin )    :", 30.25
  write(2, "(a,1x,i5)") " => Number of peaks :", 2
  write(2, "(a,1x,i5)") " => Number of background points :", 3
  write(2, "(a,1x,i5)") " => Number of cycles:", 30
  write(2, "(a,2f14.6)") " => Wave (A)               :", 1.540560, 1.544390
  write(2, "(/,a)") " => Global parameters                 Flag"
  write(2, "(a,f14.6,i3)") " => Kalph2/Kalph1 ratio    :", v(1), c(1)
  write(2, "(a,f14.6,i3)") " => Asymmetry parameter S_L:", v(2), c(2)
  write(2, "(a,f14.6,i3)") " => Asymmetry parameter D_L:", v(3), c(3)
  write(2, "(/,a)") "      Profile Parameters for Pseudo-Voigt"
  write(2, "(a)") "        pV(x) = ETA* L(x) + (1-ETA)* G(x)"
  write(2, "(a)") "    FWHM = SQRT((U tanT + V) tanT + W) + Z/cosT"
  write(2, "(a,/)") "    ETA  = Eta0 + X * 2T "
  write(2, "(a,f14.6,i3)") " => Parameter  U           :", v(4), c(4)
  write(2, "(a,f14.6,i3)") " => Parameter  V           :", v(5), c(5)
  write(2, "(a,f14.6,i3)") " => Parameter  W           :", v(6), c(6)
  write(2, "(a,f14.6,i3)") " => Parameter  Z           :", v(7), c(7)
  write(2, "(a,f14.6,i3)") " => Parameter Eta0         :", v(8), c(8)
  write(2, "(a,f14.6,i3)") " => Parameter  X           :", v(9), c(9)
  write(2, "(/,a)") " => Background parameters"
  write(2, "(a)") "      Scatt. Variable     Background  Flag"
  do k = 1, 3
    write(2, "(2f18.4,i4)") bx(k), v(9 + k), c(9 + k)
  end do
  write(2, "(/,a,/)") "      Position      Intensity      D-Gamma         D-Eta          Flags"
  write(2, "(f14.6,f14.2,2f14.6,5x,4i3)") v(13), v(14), v(15), v(16), c(13), c(14), c(15), c(16)
  write(2, "(f14.6,f14.2,2f14.6,5x,4i3)") v(17), 999.5, 0.0, 0.0, 1, 1, 0, 0
  ! Refined: 6 global, 2 background and 3 + 2 peak codes.
  write(2, "(/,a,i4,/)") " => Total number of refined parameters: ", 13
  close(2)
  ! The G14.6 forms of the reader's documentation.
  write(*, "(a,g14.6,a)") "[", 1.234567, "]"
  write(*, "(a,g14.6,a)") "[", 0.0123456, "]"
  ! I4.4 overflow in a name field.
  write(*, "(a,2(i4.4,a))") "run-", 12345, "-", 23, ".pik"
end program pik_reference
