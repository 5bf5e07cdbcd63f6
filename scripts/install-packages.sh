# Shared by the install scripts: install_packages NAME... installs the Debian packages that are
# not installed yet (as root; nothing is fetched when all are there).
install_packages() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "Run this as root (it installs Debian packages)." >&2
    exit 1
  fi
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
