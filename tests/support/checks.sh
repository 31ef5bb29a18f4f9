# Sourced by the shell tests: a scratch folder of their own (removed at the
# end, after the test's own cleanup) and counted checks closing with
# "N passed, N failed".
# usage: source tests/support/checks.sh NAME   (then: check LABEL COMMAND...; finish)
work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
cleanup_hooks=()
on_exit() { cleanup_hooks+=("$1"); }
run_exit_hooks() {
  for hook in "${cleanup_hooks[@]}"; do eval "$hook"; done
  rm -rf "$work"
}
trap run_exit_hooks EXIT
cd "$work"
passed=0 failed=0
check() {  # check LABEL COMMAND...
  local label=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $label"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  test "$failed" -eq 0
}
