! SPDX-License-Identifier: GPL-3.0-or-later
! Second source of the model-echo golden listings echo_dump_*.txt: the three
! small models of echo_names_tests.cpp printed with the listing's edit
! descriptors by the gfortran run time. Regenerate and compare with
!   cd apps/stackfit/engine/tests/data && gfortran -J /tmp -o /tmp/echo_golden echo_dump_golden.f90 \
!     && (cd /tmp && ./echo_golden) && for f in powder lma local; do \
!        diff /tmp/echo_dump_$f.txt echo_dump_$f.txt; done
! (gfortran 12.2.0, Debian 12). Single-precision fields of the model are
! real(4) here as in the engine; everything else real(8).
module echo_model
  implicit none
  integer, parameter :: dp = kind(1.0d0)
  real(dp), parameter :: pi = 3.141592653589793_dp
  real(dp), parameter :: rad_to_deg = 57.29577951308232_dp, deg_to_rad = 0.017453292519943295_dp
  character(len=132) :: title
  integer :: n_layers, n_unique, n_types
  real(dp) :: cell_a, cell_b, cell_c, cell_gamma
  logical :: finite_lateral
  real(dp) :: diam_a, diam_b
  integer :: rad_kind
  real(dp) :: lambda, lambda2, ratio
  character(len=12) :: pg_name
  integer :: sym_code
  real(dp) :: tolerance
  integer :: broad_kind
  real(dp) :: fwhm, bu, bv, bw
  real(4) :: bx, bdg, bdl
  logical :: trim_origin
  integer :: unique_of(20)
  real(dp) :: existence(20)
  integer :: lsym(20), natoms(20)
  integer :: anum(20, 20), atype(20, 20)
  character(len=4) :: alabel(20, 20)
  real(dp) :: xyz(3, 20, 20), biso(20, 20), occ(20, 20)
  character(len=4) :: type_name(20)
  real(dp) :: sf(9, 20), nsf(20)
  integer :: zel(20)
  logical :: recursive, infinite, explicit, rnd, semirnd
  real(4) :: l_cnt
  integer :: seq(5000)
  real(dp) :: alpha(20, 20), rvec(3, 20, 20)
  real(dp) :: fw11(20, 20), fw22(20, 20), fw33(20, 20), fw12(20, 20), fw31(20, 20), fw23(20, 20)
  integer :: refine_mode, calc_kind, i_plane, loglin
  real(dp) :: l_upper, brightness, th2_min, th2_max, d_theta
  real(4) :: scalef, bckg
  character(len=20) :: opt_name
  integer :: mxfun, iout
  real(4) :: eps, acc
  logical :: boxp_given
  real(4) :: boxp, tol
  integer :: corrmax, maxfun, nprint
  character(len=20) :: obs_file, obs_format
  integer :: n_excl
  real(4) :: excl(2, 10)
contains

  subroutine clear_model()
    title = ' '
    unique_of = 0; existence = 0; lsym = 0; natoms = 0; anum = 0; atype = 0; alabel = ' '
    xyz = 0; biso = 0; occ = 0; type_name = ' '; sf = 0; nsf = 0; zel = 0
    recursive = .false.; infinite = .false.; explicit = .false.; rnd = .false.; semirnd = .false.
    l_cnt = 0; seq = 0; alpha = 0; rvec = 0
    fw11 = 0; fw22 = 0; fw33 = 0; fw12 = 0; fw31 = 0; fw23 = 0
    fwhm = 0; bu = 0; bv = 0; bw = 0; bx = 0; bdg = 0; bdl = 0; trim_origin = .false.
    refine_mode = 0; calc_kind = 3; i_plane = 0; loglin = 0; l_upper = 0; brightness = 0
    th2_min = 0; th2_max = 0; d_theta = 0; scalef = 0; bckg = 0
    opt_name = ' '; mxfun = 0; iout = 0; eps = 0; acc = 0
    boxp_given = .false.; boxp = 0; tol = 0; corrmax = 0; maxfun = 0; nprint = 0
    obs_file = ' '; obs_format = ' '; n_excl = 0; excl = 0
    tolerance = 0; sym_code = 1
  end subroutine

  subroutine dump(u, infile)
    integer, intent(in) :: u
    character(len=*), intent(in) :: infile
    character(len=80) :: rname(0:2), bname(0:5), sname(0:1)
    character(len=*), parameter :: dashes = &
      ' ---------------------------------------------------------------------'
    real(dp) :: avg(20), lay(20), w, ew, total
    integer :: i, j, m, t, kmax, kall, n, first, last
    rname(0) = 'X-RAY '; rname(1) = 'NEUTRON '; rname(2) = 'ELECTRON '
    bname(0) = 'NONE'; bname(1) = 'GAUSSIAN'; bname(2) = 'LORENTZIAN'; bname(3) = 'PSEUDO-VOIGT'
    bname(4) = 'GAUSSIAN'; bname(5) = 'LORENTZIAN'
    sname(0) = 'NONE '; sname(1) = 'CENTROSYMMETRIC '

    write(u, '(/,a)') dashes
    write(u, '(a)') ' Writing input data parameter read in file '//trim(infile)
    write(u, '(a,/)') dashes
    write(u, '(a)') 'TITLE:', title
    write(u, '(1x,a40,i4)') 'Number of layers = ', n_layers
    write(u, '(1x,a40,i4)') 'Number of unique layers = ', n_unique
    write(u, '(1x,a40,i4)') 'Number of different atom types = ', n_types
    write(u, '(a,3f12.6,f12.2)') ' cell_a,      cell_b,      cell_c,      cell_gamma ', &
      cell_a, cell_b, cell_c, cell_gamma * rad_to_deg
    if (finite_lateral) then
      if (diam_a < 10000.0_dp) then
        write(u, "(1x,'layer characteristic ',a,' = ',f9.2,' Angstroms')") 'width along a', diam_a
        if (diam_b < 10000.0_dp) &
          write(u, "(1x,'layer characteristic ',a,' = ',f9.2,' Angstroms')") 'width along b', diam_b
      end if
    else
      write(u, '(1x,a)') 'Layers are to be treated as having infinite lateral width.'
    end if
    write(u, '(1x,2a)') 'radiation type = ', rname(rad_kind)
    write(u, '(1x,a,3(g12.5))') 'Wavelength lambda = ', lambda, lambda2, ratio
    write(u, '(1x,2a)') 'Diffraction point group symmetry specified = ', pg_name
    if (sym_code == -1) write(u, '(1x,a,g12.5,a)') &
      'Tolerance on intensities in symmetry evaluation = +/-', tolerance * 100.0_dp, ' %'
    write(u, '(1x,2a)') 'Instrumental broadening to be simulated = ', bname(broad_kind)
    select case (broad_kind)
    case (1, 2)
      write(u, '(1x,a,3(g12.5))') 'Full width half-maximum = ', fwhm
    case (3)
      write(u, '(1x,a)') 'Pseudo-Voigt parameters:   u,       v,       w,       x,      Dg,          Dl'
      write(u, '(21x,4(2x,f7.3),2(4x,f9.3))') bu, bv, bw, bx, bdg, bdl
    case (4)
      write(u, '(1x,a)') 'Gaussian parameters:      u,       v,       w'
      write(u, '(21x,3(2x,f7.3))') bu, bv, bw
    case (5)
      write(u, '(1x,a)') 'Lorentzian parameters:    u,       v,       w'
      write(u, '(21x,3(2x,f7.3))') bu, bv, bw
    end select
    if (broad_kind /= 0) then
      if (trim_origin) then
        write(u, '(1x,a)') '  Intensity near origin will be ignored'
      else
        write(u, '(1x,a)') '  Intensity near origin will be included'
      end if
    end if
    write(u, '(1x,a)') ' '

    do i = 1, n_layers
      write(u, '(1x,a,i4,a,i4)') 'LAYER ', i, ' is equivalent to fundamental LAYER ', unique_of(i)
      write(u, '(1x,a,3(g12.5))') '   Existence probability = ', existence(i)
    end do
    avg = 0
    kall = 0
    write(u, '(1x,a)') ' '
    do j = 1, n_unique
      write(u, '(1x,a,i4)') 'fundamental LAYER ', j
      write(u, '(1x,2a)') 'symmetry = ', sname(lsym(j))
      write(u, '(1x,a)') 'LAYER composition is:'
      lay = 0
      w = 1.0_dp
      if (lsym(j) == 1) w = 2.0_dp
      kmax = 0
      do m = 1, natoms(j)
        lay(atype(m, j)) = lay(atype(m, j)) + w * occ(m, j)
        kmax = max(kmax, atype(m, j))
      end do
      ew = 0
      do i = 1, n_layers
        if (unique_of(i) == j) ew = ew + existence(i)
      end do
      avg = avg + ew * lay
      kall = max(kall, kmax)
      do t = 1, kmax
        write(u, '(23x,2a,f7.2)') type_name(t), ':', lay(t)
      end do
      write(u, '(1x,a)') ' '
      do m = 1, natoms(j)
        write(u, '(1x,a)') ' '
        write(u, '(1x,a,i3,a,i2,3a)') 'ATOM number', anum(m, j), ' in layer', j, " is '", alabel(m, j), "'"
        write(u, "(4x,'x_rel',8x,'y_rel',8x,'z_rel',10x,'DW',10x,'Occ')")
        write(u, '(1x,5g13.5)') xyz(1, m, j), xyz(2, m, j), xyz(3, m, j), biso(m, j), occ(m, j)
        t = atype(m, j)
        select case (rad_kind)
        case (0)
          write(u, '(1x,a,/,5g13.5,/,4g13.5,i4)') 'X-ray scattering factor data Ai, Bi', sf(1:9, t)
        case (1)
          write(u, '(1x,a,/,5g13.5,/,4g13.5,i4)') 'Neutron scattering factor data', nsf(t)
        case (2)
          write(u, '(1x,a,/,5g13.5,/,4g13.5,i4)') 'Electron scattering factor data Ai, Bi and Z', &
            sf(1:9, t), zel(t)
        end select
      end do
      if (natoms(j) > 0) write(u, '(1x,a)') ' '
    end do
    if (.not. explicit) then
      total = sum(avg(1:kall))
      write(u, '(1x,a)') ' '
      write(u, '(1x,a)') 'Average crystal composition is:'
      do t = 1, kall
        write(u, '(23x,2a,f7.4)') type_name(t), ':', avg(t) / total
      end do
      write(u, '(1x,a)') ' '
    end if

    write(u, '(1x,a)') ' '
    write(u, '(1x,a)') 'STACKING'
    if (recursive) then
      write(u, "(1x,'Stacking is to be treated ',a,' by Stackfit.')") 'RECURSIVELY'
      if (infinite) then
        write(u, "(1x,'Number of layers along the fault direction is ',a)") 'INFINITE'
      else
        write(u, "(1x,'There are ',i5,' layers along the fault direction')") nint(l_cnt)
      end if
    else if (explicit) then
      if (rnd) then
        write(u, "(1x,'Sequencing is defined RANDOMLY by Stackfit.')")
      else if (semirnd) then
        write(u, "(1x,'Sequencing is defined SEMIRANDOMLY by Stackfit.')")
      else
        write(u, "(1x,'Sequencing is defined EXPLICITLY by the user.')")
      end if
      n = nint(l_cnt)
      write(u, '(1x,a,i4,a)') 'Sequence for ', n, ' layers is:'
      do first = 1, n, 25
        last = min(first + 24, n)
        write(u, '(1x,30i3)') seq(first:last)
      end do
    end if

    write(u, '(1x,a)') ' '
    write(u, '(1x,a)') ' '
    write(u, '(1x,a)') 'TRANSITIONS'
    write(u, '(1x,a)') 'Layer stacking probabilities and stacking vectors.'
    write(u, '(1x,a)') '  i  j |   alpha_ij      Rx_ij        Ry_ij        Rz_ij'
    write(u, '(1x,a)') '  -----|-------------------------------------------------'
    do i = 1, n_layers
      write(u, '(1x,a)') '       |'
      do j = 1, n_layers
        write(u, "(1x,2i3,' |',4(1x,g12.5))") i, j, alpha(j, i), rvec(1:3, j, i)
      end do
    end do
    write(u, '(1x,a)') ' '
    write(u, '(1x,a)') "Anisotropic Layer stacking 'UNCERTAINTY' FACTORS."
    write(u, '(1x,a)') '  i  j |     C11      C22      C33      C12      C13      C23'
    write(u, '(1x,a)') '  -----|-------------------------------------------------------'
    do i = 1, n_layers
      write(u, '(1x,a)') '       |'
      do j = 1, n_layers
        write(u, "(1x,2i3,' |',6(1x,f8.3))") i, j, fw11(j, i), fw22(j, i), fw33(j, i), fw12(j, i), &
          fw31(j, i), fw23(j, i)
      end do
    end do

    write(u, '(1x,a)') ' '
    write(u, '(1x,a)') ' '
    write(u, '(a)') ' CALCULATION  '
    select case (refine_mode)
    case (0)
      write(u, '(a)') ' SIMULATION'
      if (calc_kind == 3) then
        ! The range in degrees 2-theta with the full step, as the input gives it.
        write(u, '(a)') ' ! Range of powder pattern:th2_min, th2_max, th2_step (degrees);'// &
          '   Scale_Factor and Background Level'
        write(u, '(a,3f10.4,a,g14.5,a,f10.4)') 'POWDER', th2_min * rad_to_deg, th2_max * rad_to_deg, &
          2.0_dp * d_theta * rad_to_deg, '    ScaleF ', scalef, '   Bckg_Level ', bckg
      else
        write(u, '(a)') ' !Selected Area Diffraction Pattern:: i_plane, l_upper, loglin, brightness'
        write(u, '(a,i7,f11.4,i7,f10.4)') 'SADP', i_plane, l_upper, loglin, brightness
      end if
    case (3)
      write(u, '(2a)') ' LOCAL_OPTIMIZER   ', opt_name
      write(u, '(a,i4)') ' MXFUN  ', mxfun
      write(u, '(a,f10.4)') ' EPS  ', eps
      write(u, '(a,i2)') ' IOUT  ', iout
      write(u, '(a,f10.7)') ' ACC  ', acc
    case (4)
      write(u, '(a)') ' LMA'
      if (boxp_given) write(u, '(a,f5.2)') ' BOXP    ', boxp
      write(u, '(a,i4)') ' CORRMAX    ', corrmax
      write(u, '(a,i4)') ' MAXFUN     ', maxfun
      write(u, '(a,f10.4)') ' TOL     ', tol
      write(u, '(a,i2)') ' Nprint     ', nprint
    end select
    write(u, '(1x,a)') ' '
    write(u, '(1x,a)') ' '
    if (refine_mode == 3 .or. refine_mode == 4) then
      write(u, '(a)') '  '
      write(u, '(a)') ' EXPERIMENTAL'
      write(u, '(2a)') ' FILE  ', obs_file
      if (n_excl /= 0) then
        write(u, '(a,i2)') ' EXCLUDED_REGIONS  ', n_excl
        do i = 1, n_excl
          write(u, '(2f10.4)') excl(1, i), excl(2, i)
        end do
      end if
      write(u, '(2a)') ' FFORMAT  ', obs_format
    end if
  end subroutine

  ! Carbon and oxygen X-ray coefficients (a1 b1 a2 b2 a3 b3 a4 b4 c), values
  ! of the form of a data.sfc line; any nine numbers would serve.
  subroutine two_types()
    n_types = 2
    type_name(1) = 'C   '; type_name(2) = 'O   '
    sf(:, 1) = [2.31_dp, 20.8439_dp, 1.02_dp, 10.2075_dp, 1.5886_dp, 0.5687_dp, 0.865_dp, 51.6512_dp, 0.2156_dp]
    sf(:, 2) = [3.0485_dp, 13.2771_dp, 2.2868_dp, 5.7011_dp, 1.5463_dp, 0.3239_dp, 0.867_dp, 32.9089_dp, 0.2508_dp]
    nsf(1) = 6.646_dp; nsf(2) = 5.803_dp
    zel(1) = 6; zel(2) = 8
  end subroutine

end module

program echo_golden
  use echo_model
  implicit none
  integer :: p

  ! ---- powder: simulation, X-ray, three layer types over two layers ------
  call clear_model()
  title = 'Graphite-like test stack for the listing echo'
  n_layers = 3; n_unique = 2
  call two_types()
  cell_a = 2.46_dp; cell_b = 2.46_dp; cell_c = 6.7_dp; cell_gamma = 120.0_dp * deg_to_rad
  finite_lateral = .true.; diam_a = 250.5_dp; diam_b = 1234.567_dp
  rad_kind = 0; lambda = 1.5406_dp; lambda2 = 1.5444_dp; ratio = 0.5_dp
  pg_name = '6/MMM'; sym_code = 10
  broad_kind = 3; bu = 0.01_dp; bv = -0.002_dp; bw = 0.003_dp; bx = 0.0; bdg = 120.5; bdl = 800.25
  trim_origin = .true.
  unique_of(1:3) = [1, 1, 2]
  existence(1:3) = [0.5_dp, 0.3_dp, 0.2_dp]
  lsym(1) = 1; natoms(1) = 2
  anum(1:2, 1) = [1, 2]; alabel(1:2, 1) = ['C1  ', 'C2  ']; atype(1:2, 1) = [1, 1]
  xyz(:, 1, 1) = [0.0_dp, 0.0_dp, 0.05_dp]; biso(1, 1) = 0.5_dp; occ(1, 1) = 1.0_dp
  xyz(:, 2, 1) = [1.0_dp / 3.0_dp, 2.0_dp / 3.0_dp, 0.05_dp]; biso(2, 1) = 0.6_dp; occ(2, 1) = 0.5_dp
  lsym(2) = 0; natoms(2) = 2
  anum(1:2, 2) = [3, 4]; alabel(1:2, 2) = ['C3  ', 'O1  ']; atype(1:2, 2) = [1, 2]
  xyz(:, 1, 2) = [0.0_dp, 0.0_dp, 0.0_dp]; biso(1, 2) = 1.0_dp; occ(1, 2) = 1.0_dp
  xyz(:, 2, 2) = [0.5_dp, 0.25_dp, 0.1_dp]; biso(2, 2) = 1.25_dp; occ(2, 2) = 0.75_dp
  recursive = .true.; infinite = .false.; l_cnt = 12.5
  alpha(1:3, 1) = [0.7_dp, 0.2_dp, 0.1_dp]
  alpha(1:3, 2) = [0.6_dp, 0.0_dp, 0.4_dp]
  alpha(1:3, 3) = [1.0_dp, 0.0_dp, 0.0_dp]
  rvec(:, 1, 1) = [1.0_dp / 3.0_dp, 2.0_dp / 3.0_dp, 0.5_dp]
  rvec(:, 2, 1) = [2.0_dp / 3.0_dp, 1.0_dp / 3.0_dp, 0.5_dp]
  rvec(:, 3, 1) = [0.0_dp, 0.0_dp, 0.55_dp]
  rvec(:, 1, 2) = [0.0_dp, 0.0_dp, 0.5_dp]
  rvec(:, 3, 2) = [-0.125_dp, 0.0_dp, 0.45_dp]
  rvec(:, 1, 3) = [0.0_dp, 0.0_dp, 1.0_dp]
  fw11(1, 1) = 0.01_dp; fw22(1, 1) = 0.02_dp; fw33(1, 1) = 0.003_dp
  fw12(1, 1) = -0.004_dp; fw31(1, 1) = 0.005_dp; fw23(1, 1) = 0.006_dp
  fw33(3, 2) = 12.3456_dp
  refine_mode = 0; calc_kind = 3
  th2_min = 5.0_dp * deg_to_rad; th2_max = 90.0_dp * deg_to_rad; d_theta = 0.5_dp * 0.02_dp * deg_to_rad
  scalef = 0.0125; bckg = 100.0
  open(20, file='echo_dump_powder.txt', status='replace', action='write')
  call dump(20, 'tests/powder_model.skf')
  close(20)

  ! ---- lma: refinement, neutron, explicit random sequence of 60 layers ----
  call clear_model()
  title = 'Explicit random stack, refined'
  n_layers = 2; n_unique = 2
  call two_types()
  cell_a = 3.0_dp; cell_b = 4.0_dp; cell_c = 5.0_dp; cell_gamma = 90.0_dp * deg_to_rad
  finite_lateral = .false.
  rad_kind = 1; lambda = 1.594_dp; lambda2 = 0; ratio = 0
  pg_name = 'UNKNOWN'; sym_code = -1; tolerance = 0.05_dp
  broad_kind = 4; bu = 0.1_dp; bv = -0.05_dp; bw = 0.02_dp
  trim_origin = .false.
  unique_of(1:2) = [1, 2]
  existence(1:2) = [0.25_dp, 0.75_dp]
  lsym(1) = 0; natoms(1) = 1
  anum(1, 1) = 7; alabel(1, 1) = 'O7  '; atype(1, 1) = 2
  xyz(:, 1, 1) = [0.125_dp, -0.25_dp, 0.0001_dp]; biso(1, 1) = 2.0_dp; occ(1, 1) = 1.0_dp
  lsym(2) = 1; natoms(2) = 0
  explicit = .true.; rnd = .true.; l_cnt = 60
  do p = 1, 60
    seq(p) = 1 + mod(p * 7, 3) / 2
  end do
  alpha(1:2, 1) = [0.25_dp, 0.75_dp]
  alpha(1:2, 2) = [0.5_dp, 0.5_dp]
  rvec(:, 1, 1) = [0.0_dp, 0.0_dp, 1.0_dp]
  rvec(:, 2, 1) = [0.5_dp, 0.0_dp, 1.0_dp]
  rvec(:, 1, 2) = [0.0_dp, 0.5_dp, 1.0_dp]
  rvec(:, 2, 2) = [0.0_dp, 0.0_dp, 1.0_dp]
  refine_mode = 4
  boxp_given = .true.; boxp = 0.25; corrmax = 30; maxfun = 500; tol = 0.0001; nprint = 2
  obs_file = 'obs_pattern.dat'; obs_format = 'XYSIGMA'
  n_excl = 2; excl(:, 1) = [0.0, 5.0]; excl(:, 2) = [88.5, 90.0]
  open(20, file='echo_dump_lma.txt', status='replace', action='write')
  call dump(20, 'lma.skf')
  close(20)

  ! ---- local: local optimiser, electrons, infinite recursive stacking ----
  call clear_model()
  title = ' '
  n_layers = 1; n_unique = 1
  call two_types()
  n_types = 1
  cell_a = 2.5_dp; cell_b = 2.5_dp; cell_c = 2.04_dp; cell_gamma = 120.0_dp * deg_to_rad
  finite_lateral = .true.; diam_a = 9999.99_dp; diam_b = 20000.0_dp
  rad_kind = 2; lambda = 0.0251_dp; lambda2 = 0; ratio = 0
  pg_name = '-3M'; sym_code = 6
  broad_kind = 0
  unique_of(1) = 1; existence(1) = 1.0_dp
  lsym(1) = 0; natoms(1) = 1
  anum(1, 1) = 12; alabel(1, 1) = 'C'; atype(1, 1) = 1
  xyz(:, 1, 1) = [0.0_dp, 0.0_dp, 0.0_dp]; biso(1, 1) = 0.0_dp; occ(1, 1) = 1.0_dp
  recursive = .true.; infinite = .true.
  alpha(1, 1) = 1.0_dp
  rvec(:, 1, 1) = [1.0_dp / 3.0_dp, 2.0_dp / 3.0_dp, 1.0_dp]
  refine_mode = 3
  opt_name = 'SIMPLEX'; mxfun = 1000; eps = 0.001; iout = 1; acc = 1.0e-5
  obs_file = 'x.dat'; obs_format = 'FREE'
  open(20, file='echo_dump_local.txt', status='replace', action='write')
  call dump(20, 'local.skf   ')
  close(20)
end program
