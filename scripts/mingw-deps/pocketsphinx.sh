# shellcheck shell=bash disable=SC2034,SC2154 # a recipe sourced by scripts/mingw-deps.sh
# SphinxBase and PocketSphinx 5prealpha, static, both in one prefix with their pkg-config files
# (pocketsphinx.pc requires sphinxbase.pc). Only the libraries are built: no tools, Python or model.
dep_version=5prealpha

pocketsphinx_configure=(
  --host="$DEPS_TRIPLET" --disable-shared --enable-static --without-python --without-lapack
  CC="$DEPS_CC" CXX="$DEPS_CXX" AR="$DEPS_TRIPLET-gcc-ar-posix" RANLIB="$DEPS_TRIPLET-gcc-ranlib-posix"
  CFLAGS="-O2"
)
dep_stamp="pocketsphinx-$dep_version ${pocketsphinx_configure[*]}"

# Builds one autotools package from SRC in BUILD: its libraries (the directories after the first
# three arguments), headers and .pc file, installed into PREFIX.
pocketsphinx_build_part() {
  local src=$1 build=$2 prefix=$3 dir
  shift 3
  # Debian's patches change configure.ac, so regenerate the build system as Debian does.
  [ -e "$src/.autoreconf-done" ] || { (cd "$src" && autoreconf -fi) && touch "$src/.autoreconf-done"; }
  mkdir -p "$build"
  (cd "$build" && PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" "$src/configure" --prefix="$prefix" \
    "${pocketsphinx_configure[@]}")
  for dir in "$@"; do
    make -C "$build/$dir" -j "$DEPS_JOBS" install
  done
  make -C "$build/include" install
  make -C "$build" install-pkgconfigDATA
}

dep_build() {
  local prefix=$1 build=$2 sphinxbase pocketsphinx pc private
  sphinxbase=$(deps_source sphinxbase 0.8+5prealpha)
  pocketsphinx=$(deps_source pocketsphinx 0.8+5prealpha)
  deps_empty_prefix "$prefix"
  pocketsphinx_build_part "$sphinxbase" "$build/sphinxbase" "$prefix" src/libsphinxbase src/libsphinxad
  pocketsphinx_build_part "$pocketsphinx" "$build/pocketsphinx" "$prefix" src/libpocketsphinx
  # Static libraries: what they link against belongs in Libs, so plain pkg-config links too.
  for pc in "$prefix"/lib/pkgconfig/sphinxbase.pc "$prefix"/lib/pkgconfig/pocketsphinx.pc; do
    private=$(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --variable=libs "$(basename "$pc" .pc)")
    sed -i "s|^Libs: .*|& $private|; /^Libs.private:/d" "$pc"
  done
  # libsphinxad records through MME.
  sed -i 's|^Libs: .*|& -lwinmm|' "$prefix/lib/pkgconfig/sphinxbase.pc"
  rm -f "$prefix"/lib/*.la
}

dep_check() {
  local prefix=$1 model=/usr/share/pocketsphinx/model/en-us
  deps_check_program pocketsphinx "$prefix" c pocketsphinx <<C
#include <stdio.h>
#include <pocketsphinx.h>
int main(void) {
  /* Debian's en-us model, read through Wine's Z: drive, as the Windows service will read its copy. */
  cmd_ln_t *config = cmd_ln_init(NULL, ps_args(), TRUE, "-hmm", "$model/en-us",
      "-lm", "$model/en-us.lm.bin", "-dict", "$model/cmudict-en-us.dict", "-logfn", "nul", NULL);
  if (!config) { printf("cmd_ln_init failed\n"); return 1; }
  printf("config: -samprate %.0f\n", cmd_ln_float32_r(config, "-samprate"));
  ps_decoder_t *decoder = ps_init(config);
  if (!decoder) { printf("ps_init failed\n"); return 1; }
  static short silence[16000];
  ps_start_utt(decoder);
  ps_process_raw(decoder, silence, 16000, FALSE, TRUE);
  ps_end_utt(decoder);
  const char *hyp = ps_get_hyp(decoder, NULL);
  printf("decoder ready; 1 s of silence -> \"%s\"\n", hyp ? hyp : "");
  ps_free(decoder);
  cmd_ln_free_r(config);
  return 0;
}
C
}
