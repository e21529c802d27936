#!/usr/bin/env bash
# Runs a command on a private session bus that has no service directories, so nothing (no
# Secret Service in particular) can be started on it; no display either.
set -euo pipefail
config=$(mktemp "${TMPDIR:-/tmp}/stillwick-bus-XXXXXX.conf")
trap 'rm -f "$config"' EXIT
cat >"$config" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
unset DISPLAY WAYLAND_DISPLAY
dbus-run-session --config-file="$config" -- "$@"
