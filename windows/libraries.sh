#!/usr/bin/env bash
# The Windows libraries the program and its tests link: libogg, libvorbis, pixman, SDL2 (from
# Debian's signed source packages) and GoogleTest (from the libgtest-dev sources), built static
# for 64-bit Windows into a prefix kept in the cache folder. The prefix is named by a hash of this
# recipe, its build files and the Debian packages that build them, so that it is built once and reused until one of them
# changes. Prints the prefix's path on stdout; what it does goes to stderr.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../setup.sh"  # jobs

# The source packages, at the versions Debian 12 ships for the Linux build.
sources=(libogg=1.3.5-3 libvorbis=1.3.7-1 pixman=0.42.2-1 libsdl2=2.26.5+dfsg-1)
host=x86_64-w64-mingw32

cache="${WINTER_NIGHT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/winter-night}"
key=$( (cat "$here/libraries.sh" "$here/toolchain.cmake" "$here/cross.meson" \
            "$here/pkg-config-static"
        dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix \
                   mingw-w64-x86-64-dev meson libgtest-dev) | sha256sum | cut -c 1-16)
prefix="$cache/windows-$key"
mkdir -p "$cache"
exec 9> "$prefix.lock"
flock 9  # one build of a prefix at a time; a second run waits for it and reuses it
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
log() { echo "windows/libraries.sh: $*" >&2; }
log "building the Windows libraries into $prefix"

# Sources: the upstream tarballs of Debian's source packages, with a sources list and package
# lists of our own, so that the system's apt set-up stays as it is. Only the tarball is fetched
# (the build uses none of Debian's patches, and some of those are gone from the archive); apt's
# downloader checks it against the checksum in the signed archive index.
downloads="$cache/sources"
apt_dir="$downloads/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
     "http://deb.debian.org/debian bookworm main" > "$apt_dir/sources.list"
apt_options=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts"
             -o Dir::State::Lists="$apt_dir/lists" -o APT::Sandbox::User=root)
tarball() {  # the upstream tarball of a source package name=version, if downloaded
  local name="${1%%=*}" version="${1#*=}"
  version="${version%-*}"
  compgen -G "$downloads/${name}_${version}.orig.tar.*" | head -n 1 || true
}
missing=()
for s in "${sources[@]}"; do
  [ -n "$(tarball "$s")" ] || missing+=("$s")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "fetching ${missing[*]}"
  apt-get -qq "${apt_options[@]}" update >&2
  # Each line: 'uri' file size SHA256:checksum. apt says itself why it cannot find a package.
  uris="$(apt-get -qq "${apt_options[@]}" source --print-uris "${missing[@]}")" || exit 1
  while read -r uri file _ checksum; do
    [[ "$file" =~ \.orig\.tar\.(gz|xz|bz2)$ ]] || continue
    /usr/lib/apt/apt-helper -qq "${apt_options[@]}" download-file "${uri//\'/}" \
                            "$downloads/$file" "$checksum" >&2 ||
      { rm -f "$downloads/$file"*; log "cannot fetch $file"; exit 1; }
  done <<< "$uris"
  for s in "${missing[@]}"; do
    [ -n "$(tarball "$s")" ] || { log "cannot fetch the source package $s"; exit 1; }
  done
fi

work="$(mktemp -d "$cache/build.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Built in place: the libraries' pkg-config files name the prefix.
rm -rf "$prefix"
unpack() {  # unpacks a source package's tarball into $work and prints its folder
  local folder
  folder="$work/$(tar -tf "$(tarball "$1")" | head -n 1 | cut -d / -f 1)"
  tar -xf "$(tarball "$1")" -C "$work"
  echo "$folder"
}
quietly() {  # runs a step with its output in a log file, shown only when the step fails
  local logfile="$1"
  shift
  "$@" > "$logfile" 2>&1 || { tail -n 40 "$logfile" >&2; log "failed: $*"; exit 1; }
}
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
cmake_build() {  # source folder, then options
  local src="$1"
  shift
  quietly "$src/configure.log" \
    cmake -S "$src" -B "$src/build-win" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" -DWINDOWS_PREFIX="$prefix" \
          -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@"
  quietly "$src/build.log" ninja -C "$src/build-win" -j "$jobs" install
}
autotools_build() {  # source folder, then options
  local src="$1"
  shift
  cd "$src"
  quietly configure.log ./configure --host="$host" --prefix="$prefix" --disable-shared \
    --enable-static CC="$host-gcc-posix" AR="$host-gcc-ar-posix" RANLIB="$host-gcc-ranlib-posix" "$@"
  quietly build.log make -j "$jobs" install
  cd - > /dev/null
}

log "libogg"
autotools_build "$(unpack "${sources[0]}")"
log "libvorbis"
autotools_build "$(unpack "${sources[1]}")" --with-ogg="$prefix" --disable-docs --disable-examples \
                --disable-oggtest
log "pixman"
src="$(unpack "${sources[2]}")"
# Its functions are marked for export from a DLL, which a static library would pass on to the
# program: the program exports nothing.
sed -i "s/'-DPIXMAN_API=__declspec(dllexport)'//" "$src/pixman/meson.build"
quietly "$src/configure.log" \
  meson setup "$src/build-win" "$src" --cross-file "$here/cross.meson" --prefix "$prefix" \
        --libdir lib --buildtype release -Ddefault_library=static -Dtests=disabled \
        -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled
quietly "$src/build.log" ninja -C "$src/build-win" -j "$jobs" install
log "SDL2"
src="$(unpack "${sources[3]}")"
cmake_build "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
# The program has its own main: drop SDL's renaming of it and SDL's replacement main.
sed -i -e 's/ *-Dmain=SDL_main//g' -e 's/ *-lSDL2main//g' "$prefix/lib/pkgconfig/sdl2.pc"
log "GoogleTest"
cp -r /usr/src/googletest "$work/googletest"
cmake_build "$work/googletest" -DBUILD_GMOCK=OFF

touch "$prefix/.complete"
log "done"
echo "$prefix"
