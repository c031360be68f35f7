#!/usr/bin/env bash
# `make run` builds the target `programs`: from the build's own graph, what
# that target needs links the two programs, the thumbnail module and the
# image worker and no other program or module, and nothing of it is made
# from the tests, the benchmarks or the fuzz targets. `make run` itself installs no test
# packages and no browser.
#
# Usage: run-targets.sh BUILD-DIR SOURCE-DIR DESKTOP(ON|OFF)
set -uo pipefail

build=$1 source=$2 desktop=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Its direct inputs (ninja's inputs tool leaves some out) and all below them.
direct=$(ninja -C "$build" -t query programs) || { echo "FAIL: ninja -t query programs"; exit 1; }
below=$(ninja -C "$build" -t inputs programs) || { echo "FAIL: ninja -t inputs programs"; exit 1; }
inputs=$( (sed -n '/^  input:/,/^  outputs:/{/^    /s/^    //p}' <<<"$direct"; echo "$below") | sort -u)
[ -n "$inputs" ] || fail "the target programs needs nothing"
# Every output of the build with the rule that makes it.
declare -A rule_of
while IFS= read -r line; do
  rule_of[${line%%: *}]=${line##*: }
done < <(ninja -C "$build" -t targets all)

linked=()
while IFS= read -r input; do
  case ${rule_of[$input]:-} in
    CXX_EXECUTABLE_LINKER__* | CXX_MODULE_LIBRARY_LINKER__* | CXX_SHARED_LIBRARY_LINKER__*) linked+=("$input") ;;
  esac
  case $input in
    tests/* | bench/* | fuzz/* | "$source"/tests/* | "$source"/bench/* | "$source"/fuzz/*)
      fail "programs needs $input" ;;
  esac
done <<<"$inputs"

got=$(printf '%s\n' "${linked[@]}" | sort)
wanted=(src/cli/lumigrove-cli src/imaging/liblumigrove-vips.so src/imaging/lumigrove-image-worker)
[ "$desktop" = ON ] && wanted+=(src/app/lumigrove)
want=$(printf '%s\n' "${wanted[@]}" | sort)
[ "$got" = "$want" ] || fail "programs links $(echo $got), not $(echo $want)"

# What make would do for `make run`, without doing it.
plan=$(make -C "$source" -n run BUILD="$build" 2>&1)
grep -q -- "--target programs" <<<"$plan" || fail "make run does not build the target programs: $plan"
grep -qE "install-deps\.sh all|e2e/install\.sh" <<<"$plan" && fail "make run installs the test packages or the browser"

[ "$failures" -eq 0 ] && echo "ok: make run builds ${#linked[@]} programs and modules, nothing of the tests"
[ "$failures" -eq 0 ]
