# Sourced by run.sh and test.sh: EnsurePackages PACKAGE... installs the
# Debian packages that are missing (as root, with apt-get) or, for another
# user, says which to install and stops.
EnsurePackages() {
  local missing=() package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  if [[ $(id -u) -ne 0 ]]; then
    echo "QX: please install these packages first (as root): apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "QX: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The packages the programs are built from.
QX_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libncurses-dev libsixel-dev libpng-dev zlib1g-dev
                   libsndfile1-dev console-setup-linux)
