#!/usr/bin/env bash
# Runs two builds of the twin driver with the same arguments; fails when either fails or when
# their outputs differ (showing where).
# Usage: compare_twins.sh "MODE SEED COUNT" FIRST-COMMAND... -- SECOND-COMMAND...
set -euo pipefail
read -r -a run <<<"$1"
shift
first=()
while [[ "$1" != -- ]]; do first+=("$1"); shift; done
shift
second=("$@")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"${first[@]}" "${run[@]}" >"$dir/first"
"${second[@]}" "${run[@]}" >"$dir/second"
if ! cmp -s "$dir/first" "$dir/second"; then
  diff "$dir/first" "$dir/second" | head -n 40
  exit 1
fi
echo "${run[0]}: $(wc -l <"$dir/first") lines alike"
