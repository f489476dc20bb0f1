#!/usr/bin/env bash
# The layers of the source tree, read from its includes.  Each folder
# includes only its own layer and those below it:
#   platform < platform/gui < core < discovery < command < config < monitor
#   < manufacturing < fleet < app, fleetwindow
# where the two programs' windows at the top include nothing of each other,
# and a machine's file (every file of a library without widgets: platform/
# outside gui/, and each folder's files but those of its *_windows library)
# includes nothing of the window side: no platform/gui/ header and no
# header of a *_windows library.  Prints every offending include.
set -euo pipefail
top=${1:?usage: test_layers.sh SOURCE_DIR}
cd "$top"

rank() {
  case $1 in
    platform) echo 0 ;; platform/gui) echo 1 ;; core) echo 2 ;; discovery) echo 3 ;;
    command) echo 4 ;; config) echo 5 ;; monitor) echo 6 ;; manufacturing) echo 7 ;;
    fleet) echo 8 ;; app | fleetwindow) echo 9 ;; *) echo "" ;;
  esac
}

# The layer of a path: its folder, platform/gui counted apart.
layer() {
  case $1 in
    platform/gui/*) echo platform/gui ;;
    */*) echo "${1%%/*}" ;;
  esac
}

# The files of the window side: platform/gui/, and the sources of every
# *_windows library with their headers.
windows=()
for dir in core discovery command config monitor manufacturing; do
  while read -r source; do
    windows+=("$dir/$source" "$dir/${source%.cpp}.h")
  done < <(awk '/add_library\(rv_[a-z]+_windows/{on=1; next} on && /\)/{on=0} on{print $1}' \
             "$dir/CMakeLists.txt")
done
is_window_file() {
  local f=$1 w
  [[ $f == platform/gui/* ]] && return 0
  for w in "${windows[@]}"; do [[ $f == "$w" ]] && return 0; done
  return 1
}

faults=0
checked=0
while read -r file; do
  from=$(layer "$file")
  from_rank=$(rank "$from")
  while IFS=: read -r line include; do
    to=$(layer "$include")
    to_rank=$(rank "$to")
    [ -z "$to_rank" ] && continue
    checked=$((checked + 1))
    if [ "$to_rank" -gt "$from_rank" ]; then
      echo "upward: $file:$line includes $include ($from includes $to)"
      faults=$((faults + 1))
    elif [ "$to_rank" -eq 9 ] && [ "$from_rank" -eq 9 ] && [ "$from" != "$to" ]; then
      echo "sideways: $file:$line includes $include ($from includes $to)"
      faults=$((faults + 1))
    elif ! is_window_file "$file" && [ "$from" != app ] && [ "$from" != fleetwindow ] &&
         is_window_file "$include"; then
      echo "window side in a machine: $file:$line includes $include"
      faults=$((faults + 1))
    fi
  done < <(grep -n '^#include "' "$file" | sed -E 's/^([0-9]+):#include "([^"]+)".*/\1:\2/')
done < <(git ls-files --cached --others --exclude-standard 'platform/*' 'core/*' 'discovery/*' \
           'command/*' 'config/*' 'monitor/*' 'manufacturing/*' 'fleet/*' 'app/*' \
           'fleetwindow/*' | grep -E '\.(h|cpp)$')

if [ ${#windows[@]} -eq 0 ] || [ "$checked" -eq 0 ]; then
  echo "FAIL: found no window-side files or no includes to check"
  exit 1
fi
if [ "$faults" -ne 0 ]; then
  echo "FAIL: $faults includes break the layers"
  exit 1
fi
echo "ok: $checked includes keep the layers; window side: platform/gui/ and ${windows[*]}"
