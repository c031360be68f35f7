# Sourced by the benchmark scripts: what each checks before it starts.

# require_tools PATH...: every tool is there, by its full name, or the
# script ends saying which one is not.
require_tools() {
  local tool
  for tool; do
    if [ ! -x "$tool" ]; then
      echo "$tool is missing (scripts/install-deps.sh installs it)" >&2
      exit 1
    fi
  done
}

# pin_processors LIST: sets the array pin to the command that runs what
# follows it on those processors (taskset -c LIST), or to nothing when LIST
# is empty; ends the script when the processors cannot be had.
pin_processors() {
  pin=()
  [ -z "$1" ] && return
  pin=(taskset -c "$1")
  "${pin[@]}" true || { echo "cannot run on processors $1" >&2; exit 1; }
}
