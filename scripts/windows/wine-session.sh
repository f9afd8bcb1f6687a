# Sourced by the scripts that run Windows programs under Wine. wine_session PREFIX: uses (and
# first makes) the 64-bit Wine prefix PREFIX, quiet, without Mono or Gecko installer dialogs
# (nothing here needs .NET or HTML), and starts one Wine session for what follows. Its helper
# processes (services, explorer) start with the first program and outlive it; started here,
# they do not hold a caller's output pipe open. End it with `wineserver -k`.
wine_session() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    local start
    start=$(date +%s)
    wineboot -i >/dev/null 2>&1
    wineserver -w
    echo "wine prefix created in $(($(date +%s) - start)) s: $WINEPREFIX"
  fi
  wineserver -p
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
}
