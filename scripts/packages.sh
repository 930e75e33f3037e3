# Debian packages the build, the tests and the benchmarks need, and how every build folder is
# configured. Sourced by the other scripts.
VELMORA_PACKAGES=(
  build-essential patch cmake ninja-build pkg-config ccache clang
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev
  libflac-dev libvorbis-dev libogg-dev libmpg123-dev libpng-dev libjpeg-dev zlib1g-dev
  librubberband-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libxtst-dev fonts-dejavu-core
  sox ffmpeg espeak-ng lame libebur128-dev libsoxr-dev
)

# Installs whatever of VELMORA_PACKAGES is missing, after one apt-get update.
velmora_install_packages() {
  local missing=()
  for p in "${VELMORA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  velmora_wait_for_package_locks || return 1
  $sudo apt-get update -qq
  # The install waits for the lock as well, should another take it after the update.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 \
    "${missing[@]}"
}

# Waits, up to ten minutes, while another install holds the package manager's locks (the system's own
# upgrade shortly after boot, a second build on the same machine): apt-get update would fail at once.
velmora_wait_for_package_locks() {
  local waited=0
  while velmora_package_lock_held; do
    if [ "$waited" -eq 0 ]; then
      echo "Waiting for another install to finish: it holds the package manager's lock (up to 10 minutes)"
    elif [ "$waited" -ge 600 ]; then
      echo "The package manager's lock is still held after 10 minutes: install again once it is free" >&2
      return 1
    fi
    sleep 5
    waited=$((waited + 5))
  done
  [ "$waited" -eq 0 ] || echo "The package manager's lock is free after $waited s: installing"
}

# Whether any process holds one of the package manager's locks (dpkg's and apt's, taken with fcntl,
# which /proc/locks lists by inode).
velmora_package_lock_held() {
  local lock inode
  for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
    inode=$(stat -c %i "$lock" 2>/dev/null) || continue
    grep -q ":$inode " /proc/locks && return 0
  done
  return 1
}

# Configures a build folder: clang for every build (it compiles in about half of GCC's time, and
# libFuzzer needs it), optimised with line tables. A folder that another compiler configured starts
# afresh, since CMake can't switch it.
velmora_configure() {
  local build=$1
  shift
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ "$@" >/dev/null
}
