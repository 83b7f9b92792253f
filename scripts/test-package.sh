#!/usr/bin/env bash
# Builds the Debian package cloudscan-config_VERSION_amd64.deb from a copy of the tree, checks it
# with lintian, installs it on this machine with apt-get, tries the installed command (the main job
# on the installed examples, the man page, the bash completion) and purges it again, checking that
# nothing of it is left. Installs what it needs first; needs root or sudo.
#   scripts/test-package.sh        (JOBS=N: the build's parallel jobs, the number of cores if unset)
# The package, the .changes and the build log stay in build/package.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "test-package: $*" >&2
  exit 1
}
started=$(date +%s)
step_started=$started
step() {
  local now
  now=$(date +%s)
  [ "$now" = "$started" ] || echo "   ($((now - step_started)) s)"
  step_started=$now
  printf '\n== %s\n' "$*"
}

step "the version: project() in CMakeLists.txt and debian/changelog"
version=$(sed -n 's/^project(cloudscan_config VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "CMakeLists.txt has no project() VERSION"
changelog_version=$(dpkg-parsechangelog -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "debian/changelog is at $changelog_version, CMakeLists.txt at $version"
echo "$version"
dpkg-checkbuilddeps || fail "scripts/install-deps.sh lacks a build dependency of debian/control"

out=$root/build/package
deb=$out/cloudscan-config_${version}_amd64.deb
changes=$out/cloudscan-config_${version}_amd64.changes
step "dpkg-buildpackage -us -uc -b in a copy of the tree ($out/source)"
# dpkg-buildpackage builds inside the tree and writes the package beside it: a copy of the
# tree without git and the builds keeps both out of the checkout.
rm -rf "$out"
mkdir -p "$out/source"
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./out --exclude='./obj-*' -cf - . |
  tar -C "$out/source" -xf -
if ! (cd "$out/source" &&
      DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=${JOBS:-$(nproc)}" \
        dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log"
  fail "the package build failed; its log is $out/build.log"
fi
[ -f "$deb" ] && [ -f "$changes" ] || fail "dpkg-buildpackage made no $deb and $changes"
ls -l "$out"/*.deb "$out"/*.changes

step "lintian: no error and no warning"
lintian --fail-on error,warning --display-info "$changes" "$deb" ||
  fail "lintian found errors or warnings (an override needs a reason in debian/)"

step "apt-get install $deb"
purge() { $sudo apt-get remove --purge -y -q cloudscan-config >/dev/null; }
installed() { [ "$(dpkg-query -W -f '${db:Status-Abbrev}' cloudscan-config 2>/dev/null)" = "ii " ]; }
# A package left by an earlier run would make the install a no-op.
if dpkg-query -W cloudscan-config >/dev/null 2>&1; then purge; fi
# A failure after the install leaves the machine without the package all the same.
trap 'if installed; then purge; fi' EXIT
$sudo apt-get install -y -q "$deb"
installed || fail "cloudscan-config is not installed"
dpkg -L cloudscan-config >"$out/files.txt"
doc=/usr/share/doc/cloudscan-config
for file in /usr/bin/cloudscan-config \
            /usr/lib/cloudscan-config/libcloudscan_config.so \
            /usr/lib/cloudscan-config/libkorvel.so \
            /usr/lib/cloudscan-config/libregistry.so \
            /usr/share/man/man1/cloudscan-config.1.gz \
            /usr/share/bash-completion/completions/cloudscan-config \
            /usr/share/cloudscan-config/schema/cloudscan.xsd \
            $doc/elements.md.gz $doc/examples/orvane-6.0.0.xml \
            $doc/examples/orvane-5.4.0-legacy.xml $doc/examples/template.xml; do
  grep -qxF "$file" "$out/files.txt" || fail "the package lacks $file"
  [ -f "$file" ] || fail "$file is not on disk (does dpkg's configuration exclude it?)"
done
# Nothing outside the command's own places, and no library where other programs look.
stray=$(grep -vxE '/\.|/usr|/usr/bin|/usr/bin/cloudscan-config|/usr/lib|/usr/lib/cloudscan-config(/.*)?|/usr/share|/usr/share/(man|man/man1|bash-completion|bash-completion/completions)|/usr/share/man/man1/cloudscan-config\.1\.gz|/usr/share/bash-completion/completions/cloudscan-config|/usr/share/cloudscan-config(/.*)?|/usr/share/doc|/usr/share/doc/cloudscan-config(/.*)?' \
        "$out/files.txt" || true)
[ -z "$stray" ] || fail "the package installs files elsewhere: $stray"
# bash-completion loads completions from the directory it names.
[ "$(pkg-config --variable=completionsdir bash-completion)" = /usr/share/bash-completion/completions ] ||
  fail "bash-completion looks for completions elsewhere"

step "the installed command: its libraries and the main job in a directory of its own"
[ "$(command -v cloudscan-config)" = /usr/bin/cloudscan-config ] ||
  fail "cloudscan-config is $(command -v cloudscan-config), not /usr/bin/cloudscan-config"
# The version, then the module the installed command would load: its own private copy.
expected_version="cloudscan-config $(dpkg-query -W -f '${Version}' cloudscan-config)
module: /usr/lib/cloudscan-config/libcloudscan_config.so"
[ "$(cloudscan-config --version)" = "$expected_version" ] ||
  fail "cloudscan-config --version says $(cloudscan-config --version)"
for library in libkorvel.so libregistry.so; do
  found=$(ldd /usr/bin/cloudscan-config | awk -v name="$library" '$1 == name { print $3 }')
  [ "$(readlink -f "$found")" = "/usr/lib/cloudscan-config/$library" ] ||
    fail "the command finds $library at '$found', not in /usr/lib/cloudscan-config"
done
try=$out/try
mkdir "$try"
(
  cd "$try"
  cli() { cloudscan-config --registry "$try/registry.txt" "$@"; }
  cli import "$doc/examples/orvane-6.0.0.xml" >import.txt || fail "the import failed"
  grep -qF 'response_timeout: 30 -> 120' import.txt || fail "the import's report: $(cat import.txt)"
  cli show >show.txt || fail "show failed"
  grep -qxF 'response_timeout: 120' show.txt || fail "show does not print the import: $(cat show.txt)"
  cp "$doc/examples/template.xml" site.xml
  cli export site.xml || fail "the export failed"
  grep -qF '<response_timeout>120</response_timeout>' site.xml || fail "the export wrote: $(cat site.xml)"
  # The registry file kept the whole import: a second one would change nothing.
  cli import --dry-run "$doc/examples/orvane-6.0.0.xml" >again.txt ||
    fail "a second import would change: $(cat again.txt)"
  sed -n '/^ *<cloudscan>/,/^ *<\/cloudscan>/p' site.xml | head -n 8
  echo "   ..."
)

step "man cloudscan-config"
[ "$(man -w cloudscan-config)" = /usr/share/man/man1/cloudscan-config.1.gz ] ||
  fail "man finds $(man -w cloudscan-config)"
MANWIDTH=80 MANPAGER=cat man cloudscan-config >"$try/man.txt" 2>"$try/man.err" ||
  fail "man cloudscan-config failed: $(cat "$try/man.err")"
[ ! -s "$try/man.err" ] || fail "man cloudscan-config warns: $(cat "$try/man.err")"
for heading in NAME SYNOPSIS COMMANDS OPTIONS "EXIT STATUS"; do
  grep -qx "$heading" "$try/man.txt" || fail "the man page has no $heading"
done
tr -s ' \n' ' ' <"$try/man.txt" | grep -qF "NAME cloudscan-config - export and import the cloud-scan" ||
  fail "the man page has no NAME line"
head -n 4 "$try/man.txt"

step "the bash completion, as bash-completion loads it"
bash -c '
  set -u
  examples=$1
  source /usr/share/bash-completion/bash_completion
  __load_completion cloudscan-config || { echo "bash-completion cannot load it"; exit 1; }
  registered=$(complete -p cloudscan-config) || exit 1
  function=${registered#*-F }
  function=${function%% *}
  ask() {
    local expected=$1
    shift
    COMP_WORDS=(cloudscan-config "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" cloudscan-config "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    local offered="${COMPREPLY[*]}"
    echo "cloudscan-config $*<TAB> -> $offered"
    [ "$offered" = "$expected" ] || { echo "expected: $expected"; exit 1; }
  }
  ask import im
  ask --dry-run import --d
  ask export-install run e
  ask "$examples/template.xml" import "$examples/te"
' bash "$doc/examples" || fail "the installed completion does not complete"

step "apt-get remove --purge: nothing of the package is left"
purge
! dpkg-query -W cloudscan-config >/dev/null 2>&1 || fail "dpkg still knows cloudscan-config"
while read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # dpkg removes a directory of the package once no other package's files are in it.
    [ -n "$(ls -A "$path")" ] || fail "the empty directory $path is left"
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path is left"
  fi
done <"$out/files.txt"
for directory in /usr/lib/cloudscan-config /usr/share/cloudscan-config $doc; do
  [ ! -e "$directory" ] || fail "$directory is left"
done
echo "$(wc -l <"$out/files.txt") paths installed, none left"

step "done in $(($(date +%s) - started)) s: $deb"
