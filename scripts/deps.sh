#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are present.
# As root they are installed with apt-get; otherwise the exact install line is
# printed and the calling script stops, so nothing half-builds.
# Usage: source scripts/deps.sh; tromlex_require_packages pkg...
tromlex_require_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
      { echo "apt-get failed" >&2; exit 1; }
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# What building the programs needs: gettext compiles the message catalogues;
# the fortune collections are the running text tromlex-break's n-gram tables
# are counted from.
TROMLEX_BUILD_PACKAGES=(g++ cmake make libncurses-dev gettext fortunes-de fortunes)
# What the tests need on top: GoogleTest, Google Benchmark, tmux (and pgrep)
# for the real-terminal tests, the locale sources to build a Latin-1 locale
# for the keyboard test, clang with libFuzzer for the fuzz targets,
# clang-format for the format check, groff to check the manual page (dpkg-deb,
# for the package test, comes with dpkg itself), Open MPI for tromlex-break's
# MPI run and its test (the build leaves the MPI run out without it).
TROMLEX_TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev tmux procps locales clang
  libclang-rt-14-dev clang-format groff-base libopenmpi-dev openmpi-bin)
