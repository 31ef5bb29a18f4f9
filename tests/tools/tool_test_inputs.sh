# Sourced first by the tool tests run as TEST.sh HOST-TOOL WINDOWS-TOOL
# BUILD-DIR: sets root, host_tool, windows_tool, build, stub and installer,
# and stops the test when one of them is missing. needs_files and
# needs_commands stop it for what else it needs.
test_name=$(basename "$0" .sh)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
host_tool=$(realpath "$1")
windows_tool=$(realpath "$2")
build=$(realpath "$3")
stub=$build/GlintframeSetup-nopayload.exe
installer=$build/tools/demo-installer/GlintframeInst.exe

needs_files() {  # FILE...
  for f in "$@"; do
    [ -f "$f" ] || { echo "$test_name: $f is missing; build the Windows preset first" >&2; exit 1; }
  done
}
needs_commands() {  # COMMAND...
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      { echo "$test_name: $tool is missing; run scripts/setup-machine" >&2; exit 1; }
  done
}
needs_files "$host_tool" "$windows_tool" "$stub" "$installer"
