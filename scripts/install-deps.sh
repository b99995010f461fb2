#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt (or of the list file
# given as the argument) that this machine lacks. With --dry-run first, only
# lists them: the packages asked for and those missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

dry_run=false
if [[ "${1:-}" == "--dry-run" ]]; then
  dry_run=true
  shift
fi
list=${1:-$here/packages.txt}
wanted=$(grep -vE '^\s*(#|$)' "$list")
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if $dry_run; then
  echo "asked for (${list}):" $wanted
  echo "missing:" "${missing[@]}"
  exit 0
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "missing packages (install them as root): ${missing[*]}" >&2
  exit 1
fi
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
