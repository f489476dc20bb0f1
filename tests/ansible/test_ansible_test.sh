#!/usr/bin/env bash
# Runs ansible-test on the collection relvanta.doorlock, as its users check
# collections: "sanity" (validate-modules, pylint, pep8, yamllint and the
# rest, with Debian's tools) or "units" (its tests/unit, with Debian's
# pytest).  It works on a copy of the collection, so that ansible-test's
# tests/output stays out of the source tree.
#
#   test_ansible_test.sh sanity|units SOURCE_DIR
set -euo pipefail

mode=$1
source_dir=$2
case "$mode" in
  sanity|units) ;;
  *) echo "test_ansible_test.sh: unknown mode '$mode'" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/ansible_collections/relvanta/doorlock"
mkdir -p "$(dirname "$copy")"
cp -a "$source_dir/ansible/ansible_collections/relvanta/doorlock" "$copy"
rm -rf "$copy/tests/output"
find "$copy" -name __pycache__ -prune -exec rm -rf {} +

python=$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
cd "$copy"
# Without --venv or --docker, ansible-test uses the tools installed here
# and downloads nothing.
exec ansible-test "$mode" --python "$python" --color no
