#!/usr/bin/env bash
# Installs what is missing, builds Quendle and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target quendle
exec build/default/src/cmd/app/quendle
