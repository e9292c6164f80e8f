#!/bin/bash
# Every script of the tree prints its usage on -h and on --help, exits 0 and
# does nothing else. The scripts are found by their executable bit and "#!",
# so a new script is covered. Each runs from a copy of the tree as the user
# nobody, who can change nothing on the machine: a script that builds,
# installs, stops a switch or takes --help as an argument fails or leaves
# files in the copy, and either is reported.
#
# usage: tests/repo/help_test.sh [SOURCE_DIR] [SCRATCH_DIR]
#
# Left out: the device's own files, whose arguments are the device's: the
# stubs of the device scripts (devsim/quick/stubs), the page's helper CGIs
# (devsim/page/www/cgi-bin) and the whole switch's boot files
# (devsim/system/root).
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -u
src=$(cd "${1:-${DEVICE_SRC:-$(dirname "$0")/../..}}" && pwd)
scratch=${2:-${DEVICE_BUILD:-$src/build}/help-test}
. "$(dirname "$0")/tree_copy.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
copy=$scratch/tree
copy_tree "$src" "$copy"
chmod -R a+rX "$scratch"
stamp=$scratch/stamp
touch "$stamp"
sleep 1

# As nobody when run as root; as oneself otherwise.
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)

scripts=$(cd "$copy" && find . -path ./build -prune -o -path ./.git -prune \
  -o -path ./devsim/quick/stubs -prune -o -path ./devsim/page/www/cgi-bin -prune \
  -o -path ./devsim/system/root -prune -o -name node_modules -prune \
  -o -type f -perm -u+x -print | sed 's|^\./||' | sort)
total=0 failed=0
for script in $scripts; do
  [ "$(head -c 2 "$copy/$script")" = '#!' ] || continue
  total=$((total + 1))
  name=$(basename "$script"); name=${name%.*}
  problems=
  for option in -h --help; do
    out=$(cd "$copy" && HOME=/nonexistent PYTHONPATH="$copy/tests/lib" timeout 20 "${as_user[@]}" "./$script" "$option" 2> "$scratch/err" < /dev/null)
    code=$?
    err=$(head -c 300 "$scratch/err")
    [ "$code" = 0 ] || problems="$problems; $option: exit $code${err:+ ($err)}"
    [ -z "$err" ] || [ "$code" != 0 ] || problems="$problems; $option: wrote to stderr ($err)"
    case "$(printf '%s' "$out" | tr A-Z a-z)" in
      *usage*"$name"*) ;;
      *) problems="$problems; $option: the usage does not name $name (printed: $(printf '%s' "$out" | head -c 120))" ;;
    esac
  done
  changed=$(find "$copy" -newer "$stamp" -print 2>/dev/null | head -3 | sed "s|^$copy/||" | paste -sd ' ')
  if [ -n "$changed" ]; then
    problems="$problems; left files behind: $changed"
    rm -rf "$copy" && copy_tree "$src" "$copy" && chmod -R a+rX "$copy" && touch "$stamp" && sleep 1
  fi
  if [ -n "$problems" ]; then
    failed=$((failed + 1))
    echo "FAIL $script${problems/;/:}"
  else
    echo "ok   $script"
  fi
done
echo "$total scripts, $((total - failed)) print their usage on -h and --help and do nothing else"
rm -rf "$scratch"
[ "$failed" = 0 ] && [ "$total" -gt 0 ]
