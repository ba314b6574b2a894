#!/bin/bash
# Makes the TLS material of the application-server tests in OUTDIR:
#   ca.pem, ca.key          a test certificate authority
#   server.pem, server.key  a server certificate signed by it, for localhost, 127.0.0.1, ::1 and
#                           every IP given
#   rogue.pem, rogue.key    a self-signed certificate for the same names, which the CA did not sign
# Usage: scripts/make_test_certs.sh OUTDIR [IP...]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 OUTDIR [IP...]" >&2
  exit 2
fi
out=$1
shift
mkdir -p "$out"
cd "$out"

names="DNS:localhost,IP:127.0.0.1,IP:::1"
for ip in "$@"; do
  names="$names,IP:$ip"
done

# Runs a command, showing its output only when it fails.
quiet() {
  local log
  if ! log=$("$@" 2>&1); then
    echo "$log" >&2
    exit 1
  fi
}

# The CA.
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -sha256 \
  -keyout ca.key -out ca.pem -subj "/CN=Kestrow Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

# The server's certificate, signed by the CA.
quiet openssl req -newkey rsa:2048 -nodes -sha256 -keyout server.key -out server.csr \
  -subj "/CN=localhost"
cat > server.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$names
EXT
quiet openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
  -sha256 -extfile server.ext -out server.pem

# The rogue certificate: same names, self-signed.
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -sha256 \
  -keyout rogue.key -out rogue.pem -subj "/CN=localhost" \
  -addext "subjectAltName=$names" -addext "extendedKeyUsage=serverAuth"

rm -f server.csr server.ext ca.srl
chmod 600 ca.key server.key rogue.key
