#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Quendle needs.
# Idempotent: packages already present are left alone, so a second run costs a few seconds.
# `--windows` also cross-builds the Windows libraries (scripts/mingw-deps.sh) when missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  # the program
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev fonts-dejavu-core
  portaudio19-dev libcurl4-openssl-dev libssl-dev zlib1g-dev
  # the API key in the system's credential store (the Secret Service through QtKeychain), and
  # for its tests a private D-Bus session with gnome-keyring and libsecret's secret-tool
  qtkeychain-qt6-dev dbus-daemon dbus-bin gnome-keyring libsecret-tools
  libx11-dev libxi-dev libxtst-dev libxkbcommon-dev libxkbcommon-x11-dev
  # the certificate authorities libcurl checks https:// services against; only recommended by
  # libcurl, so --no-install-recommends leaves it out and every https request fails
  ca-certificates
  # the local transcription service
  libcpp-httplib-dev libpocketsphinx-dev pocketsphinx-en-us libsoxr-dev
  # a desktop without a screen, and real audio without a sound card
  xvfb xdotool openbox x11-utils x11-xkb-utils imagemagick curl python3 openssl
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils sox
  # the service behind a real web server with TLS and HTTP/2, run by the test as its own process
  nginx
  festival festvox-us-slt-hts
  # recorded human speech for the recogniser benchmarks: G.722 clips read with ffmpeg, and
  # the package with their transcripts
  ffmpeg asterisk-core-sounds-en-g722 asterisk-core-sounds-en
  # the Windows keyboard layer, the Windows program and service, cross-compiled and run under
  # Wine, and the portable folder's zip
  g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 wine zip
  # sanitizer runtimes
  libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# With --windows, also the Windows build's libraries (Qt, PortAudio, curl, soxr, PocketSphinx),
# cross-built once into /var/cache/quendle-mingw. The test command asks for them; running the
# program on Linux does not need them.
if [ "${1:-}" = --windows ]; then
  "$(dirname "$0")/mingw-deps.sh"
fi
