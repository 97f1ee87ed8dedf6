# Sourced by run.sh, test.sh and the scripts that build.
#
# EnsurePackages PACKAGE... [--optional PACKAGE...] installs the Debian
# packages that are missing, as root with apt-get. Another user gets one
# line naming every missing package to install, and the script stops; only
# when nothing but optional packages is missing does it go on, saying what
# is skipped. An optional package that cannot be installed (as root) is
# named, and the script goes on without it.
EnsurePackages() {
  local missing=() optional_missing=() package optional=0
  for package in "$@"; do
    if [[ $package == --optional ]]; then
      optional=1
    elif ! dpkg -s "$package" >/dev/null 2>&1; then
      if ((optional)); then optional_missing+=("$package"); else missing+=("$package"); fi
    fi
  done
  ((${#missing[@]} + ${#optional_missing[@]})) || return 0
  if [[ $(id -u) -ne 0 ]]; then
    if ((${#missing[@]})); then
      echo "QX: please install these packages first (as root): apt-get install ${missing[*]} ${optional_missing[*]}" >&2
      exit 1
    fi
    echo "QX: ${optional_missing[*]} is not installed, so what needs it is skipped (as root: apt-get install ${optional_missing[*]})" >&2
    return 0
  fi
  apt-get update -qq
  if ((${#missing[@]})); then
    echo "QX: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  for package in "${optional_missing[@]}"; do
    echo "QX: installing $package"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package" >/dev/null ||
      echo "QX: $package could not be installed; what needs it is skipped." >&2
  done
}

# CheckOwnFolders SCRIPT FOLDER... stops with a message when a folder the
# script writes to was made by another user (an earlier run as root, say),
# instead of failing half-way through a build.
CheckOwnFolders() {
  local script=$1 folder owner
  shift
  for folder in "$@"; do
    if [[ -e $folder && ! ( -O $folder && -w $folder ) ]]; then
      owner=$(stat -c %U "$folder")
      echo "QX: the folder $folder/ belongs to the user $owner, not to you ($(id -un))." >&2
      echo "QX: run $script as $owner, or remove the folder first: sudo rm -rf $folder" >&2
      echo "QX: (without sudo, as root: su -c 'rm -rf $PWD/$folder')" >&2
      exit 1
    fi
  done
}

# The packages the programs are built from.
QX_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libncurses-dev libpng-dev zlib1g-dev
                   console-setup-linux)
# And the tests and fuzz targets: libsixel decodes the sixel pictures our
# encoder sends, so they can be compared with the screen; libsndfile reads
# the kept sounds back.
QX_TEST_BUILD_PACKAGES=(libsixel-dev libsndfile1-dev)
# And what the tests run: a replay's results.json is checked against its
# JSON Schema and against answers computed with numpy, and the README's jq
# line over a folder of hand-ins is run as it stands.
QX_TEST_RUN_PACKAGES=(python3-jsonschema python3-numpy jq)
# And qx-web, QX in a browser: Boost.Beast for the server, Node.js and npm
# for its page (Debian's, unless an npm is installed already).
QX_WEB_BUILD_PACKAGES=(libboost-dev)
command -v npm >/dev/null 2>&1 || QX_WEB_BUILD_PACKAGES+=(nodejs npm)
# And what qx-web starts each session's QXMAIN in, for its tests (the
# qx-web package depends on it too): bubblewrap.
QX_WEB_RUN_PACKAGES=(bubblewrap)
