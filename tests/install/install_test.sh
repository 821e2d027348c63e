#!/usr/bin/env bash
# install_test.sh BUILD SOURCE
set -euo pipefail
build=$1 source=$2
tmp=${TEST_TMPDIR:-${TMPDIR:-/tmp}}
# The install goes into a folder kept as tests/support/scratch_dir.h keeps its own: a lock file
# held while the script runs, and the folder beside it, so that a later test run removes what a
# killed one left. A sweeping test process may remove the lock file before it is locked: then
# another is made.
for attempt in 1 2 3 4 5; do
  lock=$(mktemp "$tmp/printhost-tests.XXXXXX")
  exec 9<>"$lock"
  flock 9
  [[ $(stat -L -c %d:%i /dev/fd/9) == $(stat -c %d:%i "$lock" 2>/dev/null) ]] && break
  exec 9>&-
done
root=$lock.d
mkdir -m 700 "$root"
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config
manifest=$build/install_manifest.txt
kept=
[[ -e $manifest ]] && kept=$(mktemp "$tmp/printhost_manifest.XXXXXX") && cp "$manifest" "$kept"
finish() {
  rm -rf "$root" "$lock"
  if [[ -n $kept ]]; then mv "$kept" "$manifest"; else rm -f "$manifest"; fi
}
trap finish EXIT
trap 'exit 143' TERM HUP INT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr
listed() { grep -qxF "/usr/$1" "$manifest" || fail "$1 is not in install_manifest.txt"; [[ -e $usr/$1 ]] || fail "$1 was not installed"; }

for program in printhost orvcfg orvport dirseek; do
  listed bin/$program
  listed share/man/man1/$program.1
  man -l "$usr/share/man/man1/$program.1" >/dev/null 2>&1 || fail "the manual page of $program does not format"
done
if [[ -e $build/host/printhost-cups ]]; then
  listed lib/cups/filter/printhost-cups
  listed share/man/man8/printhost-cups.8
fi
listed share/bash-completion/completions/printhost

modules=$(cd "$build/modules" && ls drv_*.so | sed 's/\.so$//')
for module in $modules; do
  listed lib/printhost/modules/$module.so
  listed share/ppd/printhost/$module.ppd
  grep -q "printhostModule: \"$module\"" "$usr/share/ppd/printhost/$module.ppd" || fail "$module.ppd does not name its module"
done

# The installed printhost finds the installed modules, with no module path given.
found=$(env -u PRINTHOST_MODULE_PATH "$usr/bin/printhost" list | awk '{print $1}')
[[ $found == "$modules" ]] || fail "the installed printhost lists: $found"

# The completion offers the commands, and the modules after print.
complete_words() {
  PATH=$usr/bin:$PATH bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _printhost; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$usr/share/bash-completion/completions/printhost" "$@"
}
[[ $(complete_words printhost pre) == preview ]] || fail "completing 'pre' gives: $(complete_words printhost pre)"
[[ $(complete_words printhost print drv_jx) == drv_jx730 ]] || fail "completing a module gives: $(complete_words printhost print drv_jx)"
[[ $(complete_words printhost print drv_jx730 pic.png --bla) == --black-level ]] || fail "completing an option of print fails"

DESTDIR=$root cmake -DMANIFEST="$manifest" -P "$source/cmake/Uninstall.cmake" >/dev/null
left=$(find "$root" -type f -o -type l)
[[ -z $left ]] || fail "uninstall left: $left"
[[ ! -e $usr/lib/printhost && ! -e $usr/share/ppd/printhost ]] || fail "uninstall left the printhost folders"
echo "installed and uninstalled $(echo $modules | wc -w) modules with their PPDs"
