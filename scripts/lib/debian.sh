# shellcheck shell=bash
# What the scripts share on Debian (sourced, not run):
#   install_missing PACKAGE...          installs those of the packages that are not installed
#   package_version PACKAGE             the version of an installed package
#   folder_version VERSION              a version as part of a folder's name
#   deb_src_entry                       lets apt find Debian's source packages
#   newest_first VERSION...             the versions in Debian's own order, newest first, once each
#   source_versions PACKAGE             the versions of a source package the archive offers, newest first
#   source_library CACHE NAME PACKAGE BUILD [LICENCE-FILE...]
#                                       a library built once from Debian's source package
#   built_once PREFIX LABEL COMMAND...  a build made once into PREFIX, kept there
# (a finished folder of the cache holds the file $cache_marker)
#   cli11_prefix CACHE                  Debian's CLI11 where a cross build finds it
#   median NUMBER...                    the middle of the numbers
#   compiler_cache TREE                 ccache for the builds of the source tree TREE; sets
#                                       $compiler_launcher to the CMake options that use it
# Messages name the script that sourced this file.

lib_script=${0##*/}
lib_script=${lib_script%.sh}

# The file that marks a folder of the cache as finished.
cache_marker=.built

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# apt-get update, once in a run.
apt_updated=0
apt_update() {
  if ((apt_updated == 0)); then
    as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt_updated=1
  fi
}

# install_missing PACKAGE...: installs those of the Debian packages that are not installed.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} > 0)) || return 0
  echo "$lib_script: installing ${missing[*]}"
  apt_update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

package_version() {
  dpkg-query -W -f='${Version}' "$1"
}

# A version as part of a folder's name.
folder_version() {
  printf '%s' "${1//[:~]/_}"
}

# Debian's source packages need a deb-src entry: the archive's own entry, for sources.
deb_src_entry() {
  if grep -rqsE '^(Types:.*\bdeb-src\b|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  echo "== adding a deb-src entry for Debian's archive"
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      as_root tee /etc/apt/sources.list.d/fogloom-deb-src.sources >/dev/null
  else
    grep -E '^deb[[:space:]]' /etc/apt/sources.list | sed 's/^deb/deb-src/' |
      as_root tee /etc/apt/sources.list.d/fogloom-deb-src.list >/dev/null
  fi
  apt_updated=0
  apt_update
}

# newest_first VERSION...: the versions newest first, in Debian's own order of versions (an
# epoch first, then ~ before nothing before anything else), each once.
newest_first() {
  local sorted=() v i
  for v in "$@"; do
    for ((i = 0; i < ${#sorted[@]}; i++)); do
      if [[ $v == "${sorted[i]}" ]]; then continue 2; fi
      if dpkg --compare-versions "$v" gt "${sorted[i]}"; then break; fi
    done
    sorted=("${sorted[@]:0:i}" "$v" "${sorted[@]:i}")
  done
  if ((${#sorted[@]} > 0)); then printf '%s\n' "${sorted[@]}"; fi
}

# source_versions PACKAGE: the versions of a source package that the archive offers, newest
# first (apt says nothing of source packages before a deb-src entry is there: one is added).
source_versions() {
  local versions
  versions=$(apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p') || true
  if [[ -z $versions ]]; then
    deb_src_entry >&2
    apt_update >&2
    versions=$(apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p') || true
  fi
  [[ -n $versions ]] || { echo "$lib_script: no source package $1" >&2; return 1; }
  local list
  mapfile -t list <<<"$versions"
  newest_first "${list[@]}"
}

# keep_licences SOURCE PREFIX FILE...: the library's licence texts (the upstream FILEs and
# Debian's copyright file, which names every part and its licence) beside its build, for the
# packages of the programs that link it.
keep_licences() {
  local source=$1 prefix=$2 file
  shift 2
  mkdir -p "$prefix/licences.new"
  for file in "$@" debian/copyright; do
    cp "$source/$file" "$prefix/licences.new/$(basename "$file")"
  done
  rm -rf "$prefix/licences"
  mv "$prefix/licences.new" "$prefix/licences"
}

# fetch_source PACKAGE VERSION FOLDER: Debian's source package, unpacked into FOLDER; prints
# the source's folder. What apt said is in FOLDER/fetch.log.
fetch_source() {
  (cd "$3" && apt-get source -qq "$1=$2" >"$3/fetch.log" 2>&1) || return 1
  find "$3" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# source_library CACHE NAME PACKAGE BUILD [LICENCE-FILE...]: sets $library_prefix to the
# cached build of a library, CACHE/NAME-VERSION, building it first when no version the
# archive offers is in the cache: as BUILD SOURCE PREFIX BUILD-FOLDER. The newest version is
# tried first; an archive that lists a version it can no longer serve falls back to the one
# before. A library whose programs are shipped keeps its licence texts in PREFIX/licences
# (fetched again for a build cached without them).
source_library() {
  local cache=$1 name=$2 package=$3 build=$4 listed versions v work source prefix started
  local licence_files=("${@:5}")
  listed=$(source_versions "$package") || return 1
  mapfile -t versions <<<"$listed"
  for v in "${versions[@]}"; do
    prefix=$cache/$name-$(folder_version "$v")
    if [[ -f $prefix/$cache_marker ]]; then
      if ((${#licence_files[@]} > 0)) && [[ ! -d $prefix/licences ]]; then
        echo "== $name $v: cached; fetching its licence texts"
        work=$(mktemp -d)
        source=$(fetch_source "$package" "$v" "$work") || {
          cat "$work/fetch.log" >&2
          rm -rf "$work"
          return 1
        }
        keep_licences "$source" "$prefix" "${licence_files[@]}"
        rm -rf "$work"
      else
        echo "== $name $v: cached"
      fi
      library_prefix=$prefix
      return 0
    fi
  done
  work=$(mktemp -d)
  for v in "${versions[@]}"; do
    echo "== $name $v: fetching $package's source"
    if source=$(fetch_source "$package" "$v" "$work"); then
      prefix=$cache/$name-$(folder_version "$v")
      echo "== $name $v: building"
      started=$SECONDS
      rm -rf "$prefix"
      mkdir -p "$prefix"
      "$build" "$source" "$prefix" "$work/build"
      if ((${#licence_files[@]} > 0)); then keep_licences "$source" "$prefix" "${licence_files[@]}"; fi
      touch "$prefix/$cache_marker"
      echo "   ($name: $((SECONDS - started)) s)"
      rm -rf "$work"
      library_prefix=$prefix
      return 0
    fi
    echo "   $package $v can't be fetched ($(tail -n1 "$work/fetch.log")); trying an older one"
    rm -rf "${work:?}"/*
  done
  rm -rf "$work"
  echo "$lib_script: could not fetch any version of $package" >&2
  return 1
}

# built_once PREFIX LABEL COMMAND...: unless PREFIX holds a finished build, makes one there
# afresh with COMMAND... PREFIX BUILD-FOLDER (a temporary folder).
built_once() {
  local prefix=$1 label=$2 started=$SECONDS work
  shift 2
  if [[ -f $prefix/$cache_marker ]]; then
    echo "== $label: cached"
    return 0
  fi
  echo "== $label: building"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  work=$(mktemp -d)
  "$@" "$prefix" "$work/build"
  touch "$prefix/$cache_marker"
  rm -rf "$work"
  echo "   ($label: $((SECONDS - started)) s)"
}

# CLI11 is headers only: Debian's package, with its CMake configuration beside them (it finds
# the headers relative to itself).
copy_cli11() {
  mkdir -p "$1/include" "$1/share/cmake"
  cp -r /usr/include/CLI "$1/include/"
  cp -r /usr/share/cmake/CLI11 "$1/share/cmake/"
}

# cli11_prefix CACHE: sets $library_prefix to CACHE/cli11-VERSION, Debian's CLI11 copied there
# for a cross build, which looks in its own prefixes alone.
cli11_prefix() {
  local version
  version=$(package_version libcli11-dev)
  library_prefix=$1/cli11-$(folder_version "$version")
  built_once "$library_prefix" "cli11 $version" copy_cli11
}

# median NUMBER...: the middle one of the numbers (of an even count, the mean of the middle
# two).
median() {
  (($# > 0)) || { echo "$lib_script: median of nothing" >&2; return 1; }
  printf '%s\n' "$@" | LC_ALL=C sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# compiler_cache TREE: every build compiles through Debian's ccache, whose cache is kept
# beside the libraries built for Windows and the browser, under
# ${XDG_CACHE_HOME:-~/.cache}/fogloom/ccache. Paths inside TREE are hashed relative to it
# and the working folder not at all, so that a fresh clone in another folder (as CI makes)
# finds what an earlier clone compiled. Sets $compiler_launcher to the CMake options that
# put ccache before the C and C++ compilers. ccache keys each object by the compiler's own
# identity too: a new compiler version compiles afresh.
compiler_cache() {
  install_missing ccache
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/fogloom/ccache}
  export CCACHE_BASEDIR=$1 CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  mkdir -p "$CCACHE_DIR"
  compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}
