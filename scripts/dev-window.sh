#!/usr/bin/env bash
# Starts a development build's window wired to a local Firebase Authentication emulator and the
# reference product service, both started here and stopped when the window closes (Ctrl+C stops
# everything too). The emulator sends no e-mail: this script prints each verification link it
# would have sent and opens it, so the address counts as confirmed.
# Usage: scripts/dev-window.sh [build folder, default build/debug]
# The build must be a development build (-DTESSARAN_DEV_OVERRIDES=ON, as the debug preset is).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/debug}" && pwd)"
firebase="$root/tests/firebase/node_modules/.bin/firebase"
project=demo-quillarno
auth_port=9099
service_port=8443
for need in "$build/tessaran_control" "$build/tessaran_service" "$firebase"; do
  if [ ! -x "$need" ]; then
    echo "Missing $need: build the debug preset and run scripts/install-test-deps.sh first." >&2
    exit 1
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The emulator, in a folder of its own so its settings stay away from the user's.
cat >"$work/firebase.json" <<JSON
{"emulators": {"auth": {"host": "127.0.0.1", "port": $auth_port}, "ui": {"enabled": false}}}
JSON
(cd "$work" && HOME="$work" NO_UPDATE_NOTIFIER=1 exec setsid "$firebase" emulators:start \
  --only auth --project "$project" --config firebase.json >"$work/emulator.log" 2>&1) &
pids+=($!)

# A certificate for this machine only, trusted by the development build alone.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$work/service-key.pem" -out "$work/service-cert.pem" 2>/dev/null
setsid "$build/tessaran_service" --cert "$work/service-cert.pem" --key "$work/service-key.pem" \
  --port "$service_port" --project-id "$project" --dev-accept-emulator-tokens \
  >"$work/service.log" 2>&1 &
pids+=($!)

echo "Waiting for the Firebase Authentication emulator on 127.0.0.1:$auth_port…"
for _ in $(seq 240); do
  curl -fs "http://127.0.0.1:$auth_port/" >/dev/null 2>&1 && break
  sleep 0.5
done
curl -fs "http://127.0.0.1:$auth_port/" >/dev/null || { cat "$work/emulator.log" >&2; exit 1; }
for _ in $(seq 40); do grep -q Listening "$work/service.log" && break; sleep 0.25; done
grep -q Listening "$work/service.log" || { cat "$work/service.log" >&2; exit 1; }

# Confirms every address the emulator was asked to verify.
(
  seen=""
  while sleep 2; do
    links=$(curl -fs "http://127.0.0.1:$auth_port/emulator/v1/projects/$project/oobCodes" |
      grep -o '"oobLink":"[^"]*"' | cut -d'"' -f4 | grep 'mode=verifyEmail' || true)
    for link in $links; do
      case "$seen" in *"$link"*) continue ;; esac
      seen="$seen $link"
      echo "Verification link: $link"
      curl -fs -o /dev/null "$link" && echo "Confirmed. Select \"I verified my email\" in the window."
    done
  done
) &
pids+=($!)

echo "Starting the window. Sign-in: any e-mail address and a password of 8 characters or more."
echo "Two-step verification: scan the QR code with an authenticator app, or copy the setup key."
FIREBASE_AUTH_EMULATOR_HOST="127.0.0.1:$auth_port" \
TESSARAN_DEV_SERVICE_BASE_URL="https://127.0.0.1:$service_port" \
TESSARAN_DEV_EXTRA_CA_FILE="$work/service-cert.pem" \
  "$build/tessaran_control"
