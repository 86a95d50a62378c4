! SPDX-License-Identifier: GPL-3.0-or-later
! Reference table of the fixed-column format layer: for each (descriptor,
! value) case, what the gfortran run time writes or reads. Run by hand through
! tools/make_format_reference.sh; the test of the format layer checks every
! row. Row kinds (fields separated by '|', texts in brackets):
!   W|desc|kind|value|[result]          one value written under "(desc)"
!   R|desc|kind|[record]|iostat|value   one value read under "(desc)"
!   L|kind|[text]|iostat|value          one value read list-directed
!   M|format|n|[rec1]\[rec2]...         integers 1..n written (records trimmed)
!   O|kind|value|[result]               one value written list-directed
!   X|desc|kind|value|iostat|[message]  one value whose write is refused
! kinds: i integer, d double, r single, aN text of length N.
program format_reference
  implicit none
  real(8) :: inf, nan, nz
  inf = huge(1d0); inf = inf * 10d0
  nan = inf - inf
  nz = 0d0; nz = -nz

  ! Integers: widths, minimum digits, overflow, the most negative value.
  call wi('i5', 42); call wi('i5', -42); call wi('i2', 123); call wi('i1', -1)
  call wi('i5.3', 7); call wi('i5.3', -7); call wi('i5.0', 0); call wi('i3.3', 0)
  call wi('i0', 0); call wi('i0', -2147483647-1); call wi('i11', -2147483647-1)
  call wi('i10', -2147483647-1); call wi('i0.5', 12); call wi('sp,i4', 5)
  ! F: ties on exact binary values, dropped leading zero, negative zero.
  call wd('f5.2', 0.125d0); call wd('f5.2', 0.375d0); call wd('f5.1', 0.25d0)
  call wd('f5.2', 2.675d0); call wd('f4.3', 0.5d0); call wd('f6.3', -0.0001d0)
  call wd('f5.2', nz); call wd('f4.2', -0.001d0); call wd('f3.2', -0.001d0)
  call wd('f0.3', 0.5d0); call wd('f0.3', 12.25d0); call wd('f0.0', 0d0); call wd('f0.2', -0.001d0)
  call wd('f5.0', 0.4d0); call wd('f5.0', 2.5d0); call wd('f5.0', 3.5d0); call wd('f1.0', 0d0)
  call wd('f8.3', 1234.5678d0); call wd('f8.3', 12345.678d0); call wd('f8.3', -1234.5678d0)
  call wd('f10.4', 1d-10); call wd('f12.2', 1d10); call wd('f6.2', 999.995d0)
  call wd('f25.3', 1d20); call wd('2pf8.3', 1.5d0); call wd('sp,f6.2', 1.5d0)
  ! F with a scale factor: the decimal point moves before the rounding.
  call wd('-1pf11.3', 0.125d0); call wd('-1pf11.3', 1234.5678d0); call wd('-3pf11.0', 500d0)
  call wd('-3pf11.0', 1500d0); call wd('-6pf11.3', 1500d0); call wd('1pf11.0', 0.05d0)
  call wd('2pf11.0', 0.375d0); call wd('-2pf11.0', 1234.5678d0)
  ! E: rounding, exponent forms, overflow of the exponent.
  call wd('e8.2', 1d9); call wd('e10.3', 1234.5d0); call wd('e10.3', -1234.5d0)
  call wd('e9.2', 0d0); call wd('e9.2', nz); call wd('e10.3', 0.000125d0)
  call wd('e7.2', 1d0); call wd('e6.2', 1d0); call wd('e5.2', 1d0)
  call wd('e12.3', 1d100); call wd('e12.3', 1d-100); call wd('e12.3', 1d300)
  call wd('e12.3', 2.5d-310); call wd('e12.3e1', 1d5); call wd('e12.3e3', 1d5)
  call wd('e12.3e1', 1d10); call wd('e12.4e4', -3.75d-200); call wd('e10.2', 9.995d0)
  call wd('e10.2', 0.995d0); call wd('1pe12.4', 1234.5d0); call wd('1pe10.3', 0d0)
  call wd('-1pe12.4', 1234.5d0); call wd('2pe12.4', 0.01d0); call wd('e0.3', 2.5d0)
  call wd('1pe13.0', -67280.007d0); call wd('-1pe13.2', 1.5d0); call wd('4pe13.3', 1.5d0)
  ! Wide exponents: zeros pad the digits; a field too narrow fills with asterisks.
  call wd('e30.3e15', 1d0); call wd('e30.3e24', -1d-5); call wd('e30.3e25', 1d0); call wd('e1.1e15', 1d0)
  ! Scale factors out of range for E and for G in E form: the write is refused.
  call wx('-1pg13.1', -67280.007d0); call wx('2pe13.0', 1.5d0); call wx('e13.0', 1.5d0)
  call wx('-2pe13.2', 0d0); call wx('5pe13.3', 1d-5); call wx('g13.0', 1.5d0); call wx('3pg13.1', 1d-5)
  ! G: switching between F and E, trailing blanks, overflow.
  call wd('g12.4', 0d0); call wd('g10.3', nz); call wd('g10.3', 1234.5d0)
  call wd('g10.3', 0.01d0); call wd('g10.3', 0.1d0); call wd('g10.3', 999.6d0)
  call wd('g10.3', 999.4d0); call wd('g10.3', 0.09996d0); call wd('g10.3', 0.0999d0)
  call wd('g10.3', 1d0); call wd('g10.3', -12.5d0); call wd('g6.3', 99.9d0)
  call wd('g5.3', 99.9d0); call wd('g12.3e3', 1.5d0); call wd('g12.3e3', 1.5d10)
  call wd('g15.7', 3.14159265358979d0); call wd('g14.6', 1d-5); call wd('1pg12.4', 1d6)
  call wd('1pg12.4', 12.5d0)
  ! The F or E choice of G at the rounding boundaries, in double arithmetic.
  call wd('g12.4', 9.9995d0); call wd('g12.4', 0.099995d0); call wd('g12.4', 9999.5d0)
  call wd('g10.3', 99.95d0); call wd('g10.3', 0.09995d0); call wd('g10.3', 9.995d0)
  call wd('g15.7', 0.099999995d0); call wd('g15.7', 9999999.5d0); call wd('1pg13.0', 1.5d0)
  call wd('-4pg13.1', 1.5d0); call wd('g40.3e30', 1d20)
  ! Inf and NaN.
  call wd('f3.1', inf); call wd('f2.1', inf); call wd('f4.1', inf); call wd('f8.1', inf)
  call wd('f9.1', inf); call wd('f3.1', -inf); call wd('f4.1', -inf); call wd('f8.1', -inf)
  call wd('f9.1', -inf); call wd('f2.1', nan); call wd('f3.1', nan); call wd('f8.1', nan)
  call wd('e10.3', inf); call wd('e10.3', -inf); call wd('g10.3', nan); call wd('g12.3', -inf)
  ! A and Aw.
  call wa('a', 'abc'); call wa('a5', 'abc'); call wa('a2', 'abc'); call wa('a3', 'abc')
  ! Records: repeat counts, groups, reversion, tabs, literals, slashes.
  call wm('(i2,2(i3,1x),i1)', 9); call wm('(i2,(i3,1x),i1)', 9); call wm('(2i3)', 5)
  call wm('(i2,t10,i2,tl5,i1)', 3); call wm('(i2,3x)', 1); call wm('(i2,tr3,i2)', 2)
  call wm('(''a'',i2,''b'')', 1); call wm('(''a'',i2,''b'')', 0); call wm('(i2,''x'',i2,''y'')', 1)
  call wm('(i2/i3)', 2); call wm('(i2,//,i3)', 2); call wm('(3(i1,:,'',''))', 3)
  call wm('(i1,2(i2,(i3)))', 7); call wm('(2(i1),"-")', 5); call wm('(I3,"it''s")', 1)
  call wm('(i4,t2,i1)', 2)
  ! List-directed output.
  call or(1.0); call or(0.1); call or(1e10); call or(1e8); call or(1e9); call or(-0.0)
  call or(1e-5); call or(123456789.0); call or(-1.5); call or(0.09999999)
  call or(real(inf)); call or(real(-inf)); call or(real(nan)); call or(huge(1.0)); call or(tiny(1.0))
  call od(1d0); call od(0.1d0); call od(1d100); call od(1d16); call od(1d17); call od(1d-100)
  call od(nz); call od(-2.5d0); call od(inf); call od(-inf); call od(nan); call od(huge(1d0))
  call od(3.14159265358979d0); call od(1d-310)
  call oi(5); call oi(-2147483647-1); call oi(0)
  ! Formatted input.
  call ri('i5', '   42'); call ri('i5', '  -  '); call ri('i5', '     '); call ri('i5', ' 1 2 ')
  call ri('i11', '99999999999'); call ri('i11', '-2147483648'); call ri('i11', '2147483648')
  call ri('i3', '1.5'); call ri('i3', 'abc'); call ri('i4', '+7'); call ri('i2', '7')
  call ri('i1', '')
  ! The first fault from the left: an overflow before a bad character.
  call ri('i11', '9321516789+'); call ri('i12', '12a999999999')
  call rd('f5.2', '12345'); call rd('f5.2', '1.5'); call rd('f6.2', '1234e1'); call rd('f5.0', '1.5+3')
  call rd('f5.0', '  -  '); call rd('f5.0', '     '); call rd('f8.0', '1.5d2'); call rd('f8.0', '1.5D-2')
  call rd('e10.3', '  1.5E+01 '); call rd('e10.3', '1234'); call rd('f2.0', '1+'); call rd('f2.0', '1e')
  call rd('f1.0', '.'); call rd('f2.0', 'e5'); call rd('f3.0', 'inf'); call rd('f5.1', '1 2 3')
  call rd('f4.0', '1.2.'); call rd('f4.0', 'abc'); call rd('g10.3', '2.5'); call rd('f10.2', '-.5')
  call rd('f6.3', '-1 5'); call rd('f8.0', '1.0e400'); call rd('2pf8.0', '150')
  call rd('f20.0', '0.000000000000000001')
  ! A sign and a point or an exponent without digits reads -0; a sign alone +0.
  call rd('f6.3', '    -.'); call rd('e8.3', '   -D+98'); call rd('g5.3', '- e9 '); call rd('g6.3', '  -d-7')
  call rd('f2.0', '-0'); call rd('f3.0', ' - ')
  ! Exponents of five digits are refused.
  call rd('f10.0', '1e9999'); call rd('f10.0', '1e10000'); call rd('f10.0', '1e-10000'); call rd('f10.0', '0e99999')
  call rd('f14.0', '1e00000000001')
  call rr('f8.0', '0.1'); call rr('e12.0', '3.4028236e38')
  call rt('a8', 5, 'abcdefgh'); call rt('a3', 5, 'abc'); call rt('a', 5, 'ab'); call rt('a5', 5, 'vwxyz')
  call rt('a5', 3, 'vwxyz'); call rt('a2', 4, '')
  ! A field past the end of the record is cut there before the Aw rule.
  call rt('a8', 4, 'abc'); call rt('a8', 4, 'abcdefg'); call rt('2x,a8', 4, 'abcdef'); call rt('3x,a8', 4, 'ab')
  ! List-directed input.
  call li('1.5'); call li('  42 '); call li('-7,'); call li('2*5'); call li('x'); call li('99999999999')
  call li(''); call li('/'); call li(',')
  call ld('1.5+3'); call ld('2.5d0'); call ld('.5'); call ld('5.'); call ld('1e-2'); call ld('-3')
  call ld('abc'); call ld('1.5e'); call ld('inf'); call ld('3*2.25')
  call lt(6, '''it''''s'''); call lt(6, 'plain text'); call lt(3, '"abcdef"'); call lt(6, 'a,b')
  call lt(6, 'a/b'); call lt(6, '''unclosed')
contains
  subroutine emit(line)
    character(len=*), intent(in) :: line
    write(*,'(a)') line
  end subroutine

  function fmt1(desc) result(f)
    character(len=*), intent(in) :: desc
    character(len=:), allocatable :: f
    f = '(' // desc // ',"]")'
  end function

  function dtxt(x) result(t)
    real(8), intent(in) :: x
    character(len=40) :: t
    write(t, '(es26.17e3)') x
    t = adjustl(t)
  end function

  function itxt(i) result(t)
    integer, intent(in) :: i
    character(len=20) :: t
    write(t, '(i0)') i
  end function

  function upto_bracket(buf) result(t)
    character(len=*), intent(in) :: buf
    character(len=:), allocatable :: t
    t = buf(1:index(buf, ']', back=.true.) - 1)
  end function

  subroutine wi(desc, v)
    character(len=*), intent(in) :: desc
    integer, intent(in) :: v
    character(len=200) :: buf
    write(buf, fmt1(desc)) v
    call emit('W|' // desc // '|i|' // trim(itxt(v)) // '|[' // upto_bracket(buf) // ']')
  end subroutine

  subroutine wd(desc, v)
    character(len=*), intent(in) :: desc
    real(8), intent(in) :: v
    character(len=200) :: buf
    write(buf, fmt1(desc)) v
    call emit('W|' // desc // '|d|' // trim(dtxt(v)) // '|[' // upto_bracket(buf) // ']')
  end subroutine

  subroutine wx(desc, v)
    character(len=*), intent(in) :: desc
    real(8), intent(in) :: v
    character(len=200) :: buf, msg
    integer :: ios
    msg = ' '
    write(buf, fmt1(desc), iostat=ios, iomsg=msg) v
    call emit('X|' // desc // '|d|' // trim(dtxt(v)) // '|' // trim(itxt(ios)) // '|[' // trim(msg) // ']')
  end subroutine

  subroutine wa(desc, v)
    character(len=*), intent(in) :: desc, v
    character(len=200) :: buf
    write(buf, fmt1(desc)) v
    call emit('W|' // desc // '|a|[' // v // ']|[' // upto_bracket(buf) // ']')
  end subroutine

  subroutine wm(f, n)
    character(len=*), intent(in) :: f
    integer, intent(in) :: n
    character(len=60) :: recs(8)
    character(len=:), allocatable :: line
    integer :: vals(20), i, nrec, ios
    vals = [(i, i = 1, 20)]
    recs = ' '
    write(recs, f, iostat=ios) vals(1:n)
    nrec = 8
    do while (nrec > 1 .and. recs(nrec) == ' ')
      nrec = nrec - 1
    end do
    ! Count the records actually written: a blank record inside stays.
    do i = 1, 8
      if (recs(i) /= ' ') nrec = max(nrec, i)
    end do
    line = 'M|' // f // '|' // trim(itxt(n)) // '|'
    do i = 1, nrec
      if (i > 1) line = line // '\'
      line = line // '[' // trim(recs(i)) // ']'
    end do
    call emit(line)
  end subroutine

  ! List-directed output, read back from a scratch file to keep its blanks.
  function listed(kind, r, d, i) result(t)
    character(len=*), intent(in) :: kind
    real, intent(in) :: r
    real(8), intent(in) :: d
    integer, intent(in) :: i
    character(len=:), allocatable :: t
    character(len=200) :: line
    integer :: u, n
    open(newunit=u, status='scratch', form='formatted')
    if (kind == 'r') write(u, *) r
    if (kind == 'd') write(u, *) d
    if (kind == 'i') write(u, *) i
    rewind(u)
    line = ' '
    read(u, '(a)', advance='no', size=n, eor=10) line
10  close(u)
    t = line(1:n)
  end function

  subroutine or(x)
    real, intent(in) :: x
    call emit('O|r|' // trim(dtxt(real(x, 8))) // '|[' // listed('r', x, 0d0, 0) // ']')
  end subroutine

  subroutine od(x)
    real(8), intent(in) :: x
    call emit('O|d|' // trim(dtxt(x)) // '|[' // listed('d', 0.0, x, 0) // ']')
  end subroutine

  subroutine oi(i)
    integer, intent(in) :: i
    call emit('O|i|' // trim(itxt(i)) // '|[' // listed('i', 0.0, 0d0, i) // ']')
  end subroutine

  subroutine ri(desc, rec)
    character(len=*), intent(in) :: desc, rec
    integer :: v, ios
    v = -999
    read(rec, '(' // desc // ')', iostat=ios) v
    call emit('R|' // desc // '|i|[' // rec // ']|' // trim(itxt(ios)) // '|' // trim(itxt(v)))
  end subroutine

  subroutine rd(desc, rec)
    character(len=*), intent(in) :: desc, rec
    real(8) :: v
    integer :: ios
    v = -999d0
    read(rec, '(' // desc // ')', iostat=ios) v
    call emit('R|' // desc // '|d|[' // rec // ']|' // trim(itxt(ios)) // '|' // trim(dtxt(v)))
  end subroutine

  subroutine rr(desc, rec)
    character(len=*), intent(in) :: desc, rec
    real :: v
    integer :: ios
    v = -999.0
    read(rec, '(' // desc // ')', iostat=ios) v
    call emit('R|' // desc // '|r|[' // rec // ']|' // trim(itxt(ios)) // '|' // trim(dtxt(real(v, 8))))
  end subroutine

  subroutine rt(desc, l, rec)
    character(len=*), intent(in) :: desc, rec
    integer, intent(in) :: l
    character(len=l) :: v
    integer :: ios
    v = '#'
    read(rec, '(' // desc // ')', iostat=ios) v
    call emit('R|' // desc // '|a' // trim(itxt(l)) // '|[' // rec // ']|' // trim(itxt(ios)) // '|[' // v // ']')
  end subroutine

  subroutine li(text)
    character(len=*), intent(in) :: text
    integer :: v, ios
    v = -999
    read(text, *, iostat=ios) v
    call emit('L|i|[' // text // ']|' // trim(itxt(ios)) // '|' // trim(itxt(v)))
  end subroutine

  subroutine ld(text)
    character(len=*), intent(in) :: text
    real(8) :: v
    integer :: ios
    v = -999d0
    read(text, *, iostat=ios) v
    call emit('L|d|[' // text // ']|' // trim(itxt(ios)) // '|' // trim(dtxt(v)))
  end subroutine

  subroutine lt(l, text)
    integer, intent(in) :: l
    character(len=*), intent(in) :: text
    character(len=l) :: v
    integer :: ios
    v = '#'
    read(text, *, iostat=ios) v
    call emit('L|a' // trim(itxt(l)) // '|[' // text // ']|' // trim(itxt(ios)) // '|[' // v // ']')
  end subroutine
end program
