program pik
  implicit none
  real :: glob(6) = (/0.2109, 0.10198, 0.0, 4.5124, 0.0, 0.0/)
  integer :: gc(6) = (/1, 1, 0, 1, 0, 0/)
  real :: bx(3) = (/9000.0, 10000.0, 11000.0/), bv(3) = (/18.89, 23.80, 17.14/)
  integer :: bc(3) = (/1, 1, 1/)
  real :: pk(6,2)
  integer :: pc(6,2)
  character(len=25) :: notes(6)
  integer :: i
  pk(:,1) = (/9499.855, 19697.05, 0.0, 0.0, 0.0, 0.0/)
  pk(:,2) = (/10399.72, 29995.54, -1.5, 0.04, -0.02, 0.1/)
  pc(:,1) = (/1, 1, 0, 0, 0, 0/)
  pc(:,2) = (/1, 1, 1, 0, 0, 0/)
  notes = (/" <= Global-Alpha &  Flag ", " <= Global-Beta  &       ", " <= Sig-2        &       ", &
            " <= Sig-1        &       ", " <= Sig-0        &       ", " <= Eta          &       "/)
  write(*,'(a)') 'Test TOF run'
  write(*,'(a)') '!    TOF_init       TOF_fin      Nbac Npeak  Ncyc  Inst  Jobt  Cont Weight Corr Constr Percent '
  write(*,'(2f15.4,10i6)') 9000.0, 11000.0, 3, 2, 30, 0, 0, 0, 0, 70, 0, nint(12.5)
  write(*,'(f14.6,a)') 5000.0, '  <=  d to T.O.F. coefficient'
  write(*,'(a)') '!  Global Profile Parameters:'
  do i = 1, 6
    write(*,'(f14.4,4x,i2,5x,a)') glob(i), gc(i), notes(i)
  end do
  write(*,'(a)') '!  Background Parameters:'
  write(*,'(a)') '!       TOF        Background   Flag '
  do i = 1, 3
    write(*,'(2f14.4,i6)') bx(i), bv(i), bc(i)
  end do
  write(*,'(a)') '!  Reflection Parameters:'
  write(*,'(a)') '!    TOF-Bragg     Intensity   Shift-sigma   Shift-alpha    Shift-beta    Shift-eta   Flags'
  do i = 1, 2
    write(*,'(6f14.4,2x,6i2)') pk(:,i), pc(:,i)
  end do
  write(*,'(a,g14.6)') '!  Chi2 = ', 1.011026
  write(*,'(a,g14.6)') '!  Chi2 = ', 0.0123456
  write(*,'(a,g14.6)') '!  Chi2 = ', 1.234567
end program
