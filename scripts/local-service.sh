#!/usr/bin/env bash
# Runs a command (normally the window) against the local account service: the reference product
# service of tools/tessaran_service and the pinned Firebase Authentication emulator of
# tests/firebase, both on 127.0.0.1 only, for builds without a service address and Firebase
# project of their own (made with -DTESSARAN_LOCAL_SERVICE=ON, which scripts/run.sh sets). The
# command finds the service through TESSARAN_LOCAL_SERVICE_DIR.
#
# The state lives in the user's data folder ($XDG_DATA_HOME/Tessaran/local-service, else
# ~/.local/share/Tessaran/local-service, readable by the user only): service.db (SQLite) holds the
# accounts with their two-step verification, PCs, phones and profiles; the emulator imports its
# accounts from emulator/import, which the service writes from that database at every start;
# service-cert.pem and service-key.pem are the service's own certificate, made once; logs/ keeps
# the last run's output.
#
# The service is started here unless another run of this script has it running already, and
# stopped when the command ends (Ctrl+C too) and no other run still uses it. The emulator sends no
# e-mail: the links it would have sent are printed here.
#
# Usage: scripts/local-service.sh [--confirm-email] BUILD_FOLDER -- COMMAND [ARGUMENT...]
#   --confirm-email  confirms each address a verification link is printed for
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
confirm=()
if [ "${1:-}" = --confirm-email ]; then
  confirm=(--confirm-email-links)
  shift
fi
if [ $# -lt 3 ] || [ "$2" != -- ]; then
  echo "Usage: scripts/local-service.sh [--confirm-email] BUILD_FOLDER -- COMMAND [ARGUMENT...]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
shift 2

# The same ports are compiled into the product (app/core/build_settings.hpp).
service_port=47830
accounts_port=47831
emulator_port=47832
hub_port=47833
logging_port=47834
project=demo-quillarno
service="$build/tessaran_service"
firebase="$root/tests/firebase/node_modules/firebase-tools/lib/bin/firebase.js"
data="${XDG_DATA_HOME:-$HOME/.local/share}/Tessaran/local-service"

for need in "$service" "$firebase"; do
  if [ ! -e "$need" ]; then
    echo "Missing $need: run scripts/install-deps.sh and build first." >&2
    exit 1
  fi
done

umask 077
mkdir -p "$data/logs" "$data/run" "$data/emulator"
chmod 700 "$data"

service_pid=
emulator_pid=
watcher_pid=
owner=

# The certificate of 127.0.0.1 and localhost that builds for this service trust, and nothing
# else: not a CA, so it vouches for no other name even if its key were taken.
make_certificate() {
  if openssl x509 -checkend 86400 -noout -in "$data/service-cert.pem" >/dev/null 2>&1 &&
    [ -s "$data/service-key.pem" ]; then
    return
  fi
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
    -subj "/CN=quillarno local service" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -addext "basicConstraints=critical,CA:FALSE" -addext "extendedKeyUsage=serverAuth" \
    -keyout "$data/service-key.pem.new" -out "$data/service-cert.pem.new" 2>/dev/null
  chmod 600 "$data/service-key.pem.new" "$data/service-cert.pem.new"
  mv "$data/service-key.pem.new" "$data/service-key.pem"
  mv "$data/service-cert.pem.new" "$data/service-cert.pem"
}

# A run that was killed leaves its service behind; it is known by its pid and start time.
stop_leftovers() {
  [ -f "$data/run/pids" ] || return 0
  local pid started
  while read -r pid started; do
    if [ "$(cut -d' ' -f22 "/proc/$pid/stat" 2>/dev/null)" = "$started" ]; then
      kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    fi
  done <"$data/run/pids"
  rm -f "$data/run/pids"
}

# The service's standard output holds the lines meant for the person at the terminal (e-mail
# links, a database kept aside); its start line only says it is listening.
show_service_output() {
  local line
  while IFS= read -r line; do
    case "$line" in
      "Listening on "*) : >"$data/run/service-up" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done
}

start_service() {
  rm -f "$data/run/service-up"
  setsid "$service" --cert "$data/service-cert.pem" --key "$data/service-key.pem" \
    --host 127.0.0.1 --port "$service_port" --project-id "$project" \
    --dev-accept-emulator-tokens --database "$data/service.db" \
    --auth-emulator-port "$emulator_port" --accounts-port "$accounts_port" \
    --emulator-import "$data/emulator/import" "${confirm[@]}" \
    2>"$data/logs/service.log" 8>&- 9>&- > >(exec 8>&- 9>&-; show_service_output) &
  service_pid=$!
  for _ in $(seq 200); do
    [ -e "$data/run/service-up" ] && return 0
    if ! kill -0 "$service_pid" 2>/dev/null; then
      break
    fi
    sleep 0.05
  done
  echo "The local account service did not start:" >&2
  tail -n 5 "$data/logs/service.log" >&2
  exit 1
}

# Not waited for: the service holds account calls until the emulator has imported the accounts,
# so the window opens meanwhile.
start_emulator() {
  cat >"$data/emulator/firebase.json" <<JSON
{"emulators": {"auth": {"host": "127.0.0.1", "port": $emulator_port},
               "hub": {"host": "127.0.0.1", "port": $hub_port},
               "logging": {"host": "127.0.0.1", "port": $logging_port},
               "ui": {"enabled": false}}}
JSON
  (
    cd "$data/emulator"
    export HOME="$data/emulator/home" XDG_CONFIG_HOME="$data/emulator/home/.config"
    export TMPDIR="$data/emulator" NO_UPDATE_NOTIFIER=1
    exec setsid node --require "$root/tests/firebase/lazy-schemas.cjs" "$firebase" \
      emulators:start --only auth --project "$project" --config firebase.json --import import
  ) >"$data/logs/emulator.log" 2>&1 8>&- 9>&- &
  emulator_pid=$!
  # Says so when it stops before it is ready.
  (
    exec 8>&- 9>&-
    for _ in $(seq 1800); do
      grep -q "All emulators ready" "$data/logs/emulator.log" 2>/dev/null && exit 0
      kill -0 "$emulator_pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "The Firebase Authentication emulator did not start; see $data/logs/emulator.log" >&2
  ) &
  watcher_pid=$!
}

stop_service() {
  rm -f "$data/run/ready" "$data/run/service-up"
  if [ -n "$watcher_pid" ]; then
    kill "$watcher_pid" 2>/dev/null || true
  fi
  local pid pids=()
  for pid in $service_pid $emulator_pid; do
    kill -TERM -- "-$pid" 2>/dev/null && pids+=("$pid")
  done
  for _ in $(seq 50); do
    local alive=
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ -z "$alive" ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -f "$data/run/pids"
}

finish() {
  local code=$?
  trap - EXIT INT TERM
  if [ -n "$owner" ]; then
    # Other runs of this script share the service: the last one to end stops it.
    if ! flock -n -x 9; then
      echo "Another window still uses the local account service; it stops when that one closes."
      flock -x 9 || true
    fi
    stop_service
  fi
  exit "$code"
}

# Whoever holds owner.lock runs the service; every run holds users.lock shared while its command
# runs. Neither is passed on to the service, the emulator or the command.
exec 8>"$data/run/owner.lock" 9>"$data/run/users.lock"
flock -s 9
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
while :; do
  if flock -n -x 8; then
    owner=1
    stop_leftovers
    make_certificate
    start_service
    start_emulator
    printf '%s %s\n' "$service_pid" "$(cut -d' ' -f22 "/proc/$service_pid/stat")" \
      "$emulator_pid" "$(cut -d' ' -f22 "/proc/$emulator_pid/stat")" >"$data/run/pids"
    : >"$data/run/ready"
    break
  fi
  [ -e "$data/run/ready" ] && break
  sleep 0.2
done

echo "Accounts: the local account service on 127.0.0.1 (this build has no service or Firebase project of its own), kept in $data; e-mail links are printed here."
status=0
TESSARAN_LOCAL_SERVICE_DIR="$data" "$@" 8>&- 9>&- || status=$?
exit "$status"
