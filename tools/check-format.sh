#!/usr/bin/env bash
# Fails, naming each file and line, when a tracked C++ source differs from what clang-format makes of
# it under .clang-format. To mend: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "Unformatted sources (clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -1)); run:" >&2
  echo "  git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
  exit 1
fi
echo "Format: ${#files[@]} sources follow .clang-format"
