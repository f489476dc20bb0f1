#!/usr/bin/env bash
# Reads the dynamic libraries of the program given: it must load Qt Core
# (so the list is read at all) and neither Qt Gui nor Qt Widgets.
set -euo pipefail
program=$1
libraries=$(ldd "$program")
echo "$libraries"
if ! grep -q 'libQt6Core\.so' <<<"$libraries"; then
  echo "FAIL: $program does not load Qt Core; ldd's list is not what it should be"
  exit 1
fi
if grep -E 'libQt6(Gui|Widgets)\.so' <<<"$libraries"; then
  echo "FAIL: $program loads Qt Gui or Qt Widgets"
  exit 1
fi
echo "ok: Qt Core only"
