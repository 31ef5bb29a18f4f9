# Sourced by the shell tests: a scratch folder of their own (removed at the
# end, after the test's own cleanup) and counted checks closing with
# "N passed, N failed" (and ", N skipped" when a part could not run).
# usage: source tests/support/checks.sh NAME
#   (then: check LABEL COMMAND...; skip LABEL REASON; finish)
work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
cleanup_hooks=()
on_exit() { cleanup_hooks+=("$1"); }
run_exit_hooks() {
  for hook in "${cleanup_hooks[@]}"; do eval "$hook"; done
  rm -rf "$work"
}
trap run_exit_hooks EXIT
cd "$work"
passed=0 failed=0 skipped=0
check() {  # check LABEL COMMAND...
  local label=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $label"; fi
}
# A part that cannot run here says so, and the closing line counts it.
skip() {  # skip LABEL REASON
  skipped=$((skipped + 1)); echo "SKIPPED: $1 ($2)"
}
finish() {
  if [ "$skipped" -gt 0 ]; then
    echo "$passed passed, $failed failed, $skipped skipped"
  else
    echo "$passed passed, $failed failed"
  fi
  test "$failed" -eq 0
}
