#!/usr/bin/env bash
# Runs a command inside a private session bus with an unlocked gnome-keyring (Secret Service
# only), a temporary HOME and no display, so no prompt can ever wait for a person. With
# STILLWICK_KEYRING_EMPTY=1 the service runs without any keyring, as for a user who never made
# one: no default keyring, and no prompt to make one.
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
if [ "${STILLWICK_KEYRING_EMPTY:-}" = 1 ]; then
  eval "$(gnome-keyring-daemon --start --components=secrets)"
else
  eval "$(printf 'stillwick-test' | gnome-keyring-daemon --unlock --components=secrets)"
fi
keyring_pid="${GNOME_KEYRING_PID:-}"
gdbus wait --session --timeout 10 org.freedesktop.secrets
"$@"
