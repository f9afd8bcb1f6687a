#!/usr/bin/env bash
# Makes a throwaway certificate authority and two server certificates signed by it in DIR:
#   ca.pem                            the authority, trusted only by the test that made it
#   localhost.pem, localhost.key      valid now, for the host name "localhost" only
#   expired.pem, expired.key          for "localhost", but valid only in January 2020
# Nothing here is trusted by the system; the keys are unencrypted and die with DIR.
set -euo pipefail
dir=$1
cd "$dir"

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Quendle test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

# `openssl ca` can back-date a certificate, which the expired one needs.
mkdir -p issued
: > index.txt
echo 1000 > serial
cat > ca.conf <<CONF
[ca]
default_ca = test_ca
[test_ca]
dir = .
database = index.txt
new_certs_dir = issued
serial = serial
default_md = sha256
policy = any_name
copy_extensions = copy
unique_subject = no
[any_name]
commonName = supplied
CONF

issue() {  # issue NAME START END
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost" 2>/dev/null
  openssl ca -batch -config ca.conf -cert ca.pem -keyfile ca.key -in "$1.csr" -out "$1.pem" \
    -startdate "$2" -enddate "$3" -notext 2>/dev/null
}
issue localhost "$(date -u -d '-1 hour' +%Y%m%d%H%M%SZ)" "$(date -u -d '+2 days' +%Y%m%d%H%M%SZ)"
issue expired 20200101000000Z 20200201000000Z
