# shellcheck shell=bash disable=SC2034,SC2154 # a recipe sourced by scripts/mingw-deps.sh
# libcurl with Windows' own TLS (Schannel, so certificates are checked against the Windows store),
# zlib from Debian's libz-mingw-w64-dev (static), and no other optional libraries; static
# (CURL_STATICLIB).
dep_version=7.88.1

curl_args=(
  -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
  -DPICKY_COMPILER=OFF -DCURL_ENABLE_EXPORT_TARGET=ON
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF
  -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF
  -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON
)
dep_stamp="curl-$dep_version ${curl_args[*]}"

dep_build() {
  local prefix=$1 build=$2 src
  src=$(deps_source curl "$dep_version")
  deps_cmake_install "$src" "$build" "$prefix" "${curl_args[@]}"
  # Debian's static zlib goes next to libcurl.a: -lz then finds it before the sysroot's import
  # library for zlib1.dll (CMake's pkg-config module resolves -l names to files and would link
  # a plain path to libz.a ahead of the objects that need it).
  cp /usr/x86_64-w64-mingw32/lib/libz.a "$prefix/lib/libz.a"
  # Upstream's libcurl.pc lists the compiler's own runtime libraries and lacks CURL_STATICLIB;
  # this one names what the static library needs, in Libs so a plain pkg-config query links.
  cat >"$prefix/lib/pkgconfig/libcurl.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libcurl
Description: Library to transfer files with ftp, http, etc. (static, Schannel)
Version: $dep_version
Libs: -L\${libdir} -lcurl -lz -lws2_32 -lcrypt32 -lbcrypt -ladvapi32 -lwinmm
Cflags: -I\${includedir} -DCURL_STATICLIB
PC
  rm -rf "${prefix:?}/bin"
}

dep_check() {
  local prefix=$1
  deps_check_program curl "$prefix" c libcurl <<'C'
#include <stdio.h>
#include <string.h>
#include <curl/curl.h>
int main(void) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
  printf("curl %s, TLS: %s, zlib: %s\n", info->version, info->ssl_version,
         info->libz_version ? info->libz_version : "none");
  printf("protocols:");
  for (const char *const *p = info->protocols; *p; ++p) printf(" %s", *p);
  printf("\n");
  CURL *easy = curl_easy_init();
  curl_easy_cleanup(easy);
  curl_global_cleanup();
  return easy && info->ssl_version && strstr(info->ssl_version, "Schannel") ? 0 : 1;
}
C
}
