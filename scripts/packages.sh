# Sourced by the build scripts: installs the Debian packages the build needs.
# Checks each with dpkg -s and only then runs apt-get, once; not being root,
# it prints the command and stops.
KESTREL_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev libfftw3-dev pkg-config python3 gemmi-dev libsymspg-dev libcminpack-dev libopenblas-dev qt6-base-dev libboost-math-dev)
# A monospaced font family (DejaVu Sans Mono) for the editors of the windowed
# programs, which show column files: other fonts a machine may carry do not
# always include one.
KESTREL_PACKAGES+=(fonts-dejavu-core)
# The SVG hard copies of the plots (QSvgGenerator); ghostscript renders the
# PostScript hard copies in the tests, which probe their pixels.
KESTREL_PACKAGES+=(qt6-svg-dev ghostscript)
# The 3-D views (QOpenGLWidget) and their tests: Qt's OpenGL modules, Mesa's
# software renderer and the virtual X server the tests render under (the
# offscreen platform gives no OpenGL context); xvfb-run (which users run the
# 3-D viewers under on a machine without a display) needs xauth, which xvfb
# only recommends.
KESTREL_PACKAGES+=(libqt6opengl6-dev libgl1-mesa-dri xvfb xauth)
# The independent oracles of the checks in tools/ (run by ctest through
# /usr/bin/python3, which sees Debian's Python packages): numpy, scipy,
# cctbx, gemmi, spglib, pymatgen, ase (latticeview's periodic neighbour
# list), scikit-image (mapforge's contours and iso-surfaces), VTK (the grid
# export's reader) and mpmath. A check whose module is missing fails:
# these packages make them present wherever the test command runs.
KESTREL_PACKAGES+=(python3-numpy python3-scipy python3-cctbx python3-gemmi python3-spglib
                   python3-pymatgen python3-ase python3-skimage python3-vtk9 python3-mpmath)
# rawpull unpacks compressed numors with the archiver 7z (p7zip-full); its
# tests make .Z numors with compress (ncompress) and unpack them with it.
KESTREL_PACKAGES+=(p7zip-full ncompress)
# symcon's terminal test types into the program through tmux.
KESTREL_PACKAGES+=(tmux)
# The fuzz tree of test.sh (the README's Fuzzing build): clang and its
# run-time libraries, which hold libFuzzer and clang's sanitizers
# (libclang-rt-dev: those of the default clang).
KESTREL_PACKAGES+=(clang libclang-rt-dev)
# The plotter's CGM export: GNU plotutils' libplot has a binary CGM driver
# that renders the hard copy's drawing calls, in place of an encoder of our own.
KESTREL_PACKAGES+=(libplot-dev)

kestrel_install_packages() {
  local missing=()
  local p
  for p in "${KESTREL_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # Another apt (an unattended upgrade, a second build) may hold the lock:
  # wait for it rather than fail.
  local lock=(-o DPkg::Lock::Timeout=600)
  local cmd="apt-get ${lock[*]} update && DEBIAN_FRONTEND=noninteractive apt-get ${lock[*]} install -y ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    apt-get "${lock[@]}" update && DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y "${missing[@]}" || return 1
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo apt-get "${lock[@]}" update && sudo DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y "${missing[@]}" || return 1
  else
    echo "Missing Debian packages: ${missing[*]}"
    echo "Run as root: $cmd"
    exit 1
  fi
}
