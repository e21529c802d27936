#!/usr/bin/env bash
# Runs a command inside a private session bus with an unlocked gnome-keyring (Secret Service
# only), a temporary HOME and no display, so no prompt can ever wait for a person.
set -euo pipefail
if [ -z "${STILLWICK_IN_PRIVATE_BUS:-}" ]; then
  export STILLWICK_IN_PRIVATE_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/stillwick-keyring-XXXXXX")
keyring_pid=""
cleanup() {
  [ -n "$keyring_pid" ] && kill "$keyring_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
eval "$(printf 'stillwick-test' | gnome-keyring-daemon --unlock --components=secrets)"
keyring_pid="${GNOME_KEYRING_PID:-}"
gdbus wait --session --timeout 10 org.freedesktop.secrets
"$@"
