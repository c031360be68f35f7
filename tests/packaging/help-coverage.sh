#!/usr/bin/env bash
# The manual pages and the bash completion against what --help lists: every
# command has its own part of lumigrove-cli(1) under its synopsis, every
# option either program's help names is in its page, and completing offers
# exactly the commands and, for each command, exactly the options its help
# names.
#
# Usage: help-coverage.sh CLI CLI-PAGE COMPLETION [PROGRAM PROGRAM-PAGE]
set -uo pipefail

cli=$1 cli_page=$2 completion=$3 program=${4:-} program_page=${5:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A page as its reader sees the words: roff's escapes for minus, fonts,
# quotes and backslashes undone.
plain_page() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(dq/"/g' -e 's/\\e/\\/g' "$1"; }

# Every option a help text names, short or long, one a line.
options_in() { grep -oE -- '(^|[][ ,|(])--?[A-Za-z][A-Za-z-]*' | sed -E 's/^[][ ,|(]//' | sort -u; }
long_options_in() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }

mentions() { # TEXT WORD
  grep -qE -- "(^|[^A-Za-z-])$2([^A-Za-z-]|\$)" <<<"$1"
}

tool_help=$("$cli" --help) || fail "$cli --help failed"
commands=$(sed -n '/^Commands:$/,/^$/p' <<<"$tool_help" | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || fail "no commands found in $cli --help"
page=$(plain_page "$cli_page")

# The manual page.
all_help=$tool_help
for command in $commands; do
  help=$("$cli" "$command" --help) || fail "$cli $command --help failed"
  all_help+=$'\n'$help
  synopsis=$(head -n 1 <<<"$help" | sed 's/^Usage: [^ ]* //')
  grep -qxF ".SS \"$synopsis\"" <<<"$page" || fail "$cli_page has no part for '$synopsis'"
done
while read -r option; do
  mentions "$page" "$option" || fail "$cli_page does not name $option"
done < <(options_in <<<"$all_help")

# The completion, in a shell of its own with only it loaded.
complete_words() { # WORD... (the last is the one being completed)
  bash --norc --noprofile -c '
    source "$1" || exit 1
    function=$(complete -p lumigrove-cli | sed -n "s/.*-F \([^ ]*\).*/\1/p")
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    "$function" 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$@" | sed '/^$/d' | sort -u
}

tool_options=$(sed -n '/^Options:$/,/^$/p' <<<"$tool_help" | long_options_in)
expected=$(printf '%s\n' $commands $tool_options | sort -u)
offered=$(complete_words lumigrove-cli "")
[ "$offered" = "$expected" ] ||
  fail "completing the command offers [$(echo $offered)], --help lists [$(echo $expected)]"
for command in $commands; do
  expected=$({ "$cli" "$command" --help | long_options_in; echo --help; } | sort -u)
  offered=$(complete_words lumigrove-cli "$command" --)
  [ "$offered" = "$expected" ] ||
    fail "completing options of $command offers [$(echo $offered)], its --help lists [$(echo $expected)]"
done

# The desktop program's page.
if [ -n "$program" ]; then
  help=$("$program" --help) || fail "$program --help failed"
  page=$(plain_page "$program_page")
  entries=$(awk '/^\.TP$/ { getline; print }' <<<"$page")
  while read -r option; do
    mentions "$entries" "$option" || fail "$program_page has no entry for $option"
  done < <(sed -n '/^Options:$/,/^$/p' <<<"$help" | options_in)
  while read -r option; do
    mentions "$page" "$option" || fail "$program_page does not name $option"
  done < <(options_in <<<"$help")
fi

if ((failures)); then
  echo "$failures problem(s)"
  exit 1
fi
echo "manual pages and completion cover every command and option of --help"
