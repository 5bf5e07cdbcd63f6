#!/usr/bin/env bash
# The size of the local account service's database after N accounts (1000 by default), each made
# as the window makes one: signed up through the emulator front, two-step verification turned on,
# the PC linked, a phone added and a profile saved. Runs scripts/local-service.sh in a temporary
# home, in a network of its own (it needs root for that), and prints the database's size once the
# service has stopped and folded its write-ahead log in.
#   bash bench/local_service_size.sh BUILD_FOLDER [N]
set -euo pipefail
if [ "$(id -u)" -eq 0 ] && [ -z "${TESSARAN_BENCH_OWN_NETWORK:-}" ]; then
  export TESSARAN_BENCH_OWN_NETWORK=1
  exec unshare -n sh -c 'ip link set lo up; exec bash "$0" "$@"' "$0" "$@"
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
count="${2:-1000}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/accounts.py" <<'PY'
import base64, hashlib, hmac, http.client, json, os, ssl, struct, sys, time

count = int(sys.argv[1])
folder = os.environ["TESSARAN_LOCAL_SERVICE_DIR"]
tls = ssl.create_default_context(cafile=os.path.join(folder, "service-cert.pem"))

def call(connection, path, body, token=None):
    headers = {"content-type": "application/json"}
    if token:
        headers["authorization"] = "Bearer " + token
    connection.request("POST", path, json.dumps(body), headers)
    answer = connection.getresponse()
    data = json.loads(answer.read() or b"{}")
    if answer.status != 200:
        raise SystemExit(f"{path} answered {answer.status}: {data}")
    return data

def totp(secret, now):
    key = base64.b32decode(secret + "=" * (-len(secret) % 8))
    digest = hmac.new(key, struct.pack(">Q", int(now) // 30), hashlib.sha1).digest()
    offset = digest[-1] & 15
    return "%06d" % ((struct.unpack(">I", digest[offset:offset + 4])[0] & 0x7FFFFFFF) % 1000000)

accounts = http.client.HTTPConnection("127.0.0.1", 47831, timeout=180)
service = http.client.HTTPSConnection("127.0.0.1", 47830, context=tls, timeout=60)
started = time.time()
for n in range(count):
    made = call(accounts, "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=emulator-api-key",
                {"email": f"user{n}@example.com", "password": f"password-{n}",
                 "returnSecureToken": True})
    token = made["idToken"]
    secret = call(service, "/v1/2fa/setup", {}, token)["secret"]
    call(service, "/v1/2fa/enable", {"code": totp(secret, time.time())}, token)
    relay = hashlib.sha256(f"pc-{n}".encode()).hexdigest()
    call(service, "/v1/devices/link", {"relayId": relay, "name": f"PC {n}", "adminKey": "k" * 64},
         token)
    call(service, "/v1/relay/controller-session",
         {"relayId": relay, "clientId": f"phone-{n:04d}", "name": "Pixel", "platform": "android",
          "model": "Pixel 8", "osVersion": "15", "appVersion": "2.7.26"}, token)
    call(service, "/v1/profile/save", {"displayName": f"User {n}", "avatarColor": n % 8,
                                        "theme": "dark"}, token)
print(f"{count} accounts in {time.time() - started:.1f} s")
PY

run() {
  HOME="$work/home" "$root/scripts/local-service.sh" "$build" -- \
    sh -c 'until curl -fs -o /dev/null http://127.0.0.1:47831/; do sleep 0.2; done; exec python3 "$0" "$1"' \
    "$work/accounts.py" "$count"
  ls -l "$work/home/.local/share/Tessaran/local-service/"service.db*
  echo "database: $(stat -c %s "$work/home/.local/share/Tessaran/local-service/service.db") bytes"
}
run
