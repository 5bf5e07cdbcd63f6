# Sourced by the scripts that run the window on a virtual display: a private temporary home,
# configuration and APPDATA, Xvfb on a free display (DISPLAY is set), and on exit the window's
# detached agent copies, Xvfb and the temporary folder are gone. Sets `work`.
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" APPDATA="$work/appdata"
export XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
cleanup() {
  # The window's agent copy runs detached; it is known by this run's APPDATA.
  for environ in /proc/[0-9]*/environ; do
    if grep -qz "^APPDATA=$work/appdata\$" "$environ" 2>/dev/null; then
      pid="${environ#/proc/}"; kill "${pid%/environ}" 2>/dev/null || true
    fi
  done
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
