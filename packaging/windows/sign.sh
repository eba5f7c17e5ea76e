#!/usr/bin/env bash
# Signs one Windows program or module in place with the vendor's Authenticode certificate
# (SHA-256), with Debian's osslsigncode. scripts/release.sh calls it for the module inside the
# bundle, and makensis for the uninstaller and the installer as it writes them.
#
# Usage: packaging/windows/sign.sh FILE
#
# Environment (the vendor's; never stored in the repository or the build folders):
#   VORN_SIGN_PKCS12          the PKCS#12 file holding the code-signing certificate, its chain
#                             and its private key
#   VORN_SIGN_PASSWORD_FILE   a file holding the PKCS#12 password (read by osslsigncode itself,
#                             so that the password never appears on a command line)
#   VORN_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamp server, so that the signature stays
#                             valid after the certificate expires
set -euo pipefail

[ $# -eq 1 ] && [ -f "$1" ] || { echo "sign.sh: usage: sign.sh FILE (an existing file)" >&2; exit 2; }
file=$1

: "${VORN_SIGN_PKCS12:?sign.sh: VORN_SIGN_PKCS12 names no certificate}"
: "${VORN_SIGN_PASSWORD_FILE:?sign.sh: VORN_SIGN_PASSWORD_FILE names no password file}"
[ -r "$VORN_SIGN_PKCS12" ] || { echo "sign.sh: cannot read the certificate file VORN_SIGN_PKCS12 names" >&2; exit 1; }
[ -r "$VORN_SIGN_PASSWORD_FILE" ] || { echo "sign.sh: cannot read the password file VORN_SIGN_PASSWORD_FILE names" >&2; exit 1; }

timestamp=()
[ -z "${VORN_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$VORN_SIGN_TIMESTAMP_URL")

# Signed into a sibling file first: a failed signature leaves no half-written program behind.
signed="$file.signed"
rm -f -- "$signed"
if ! osslsigncode sign -pkcs12 "$VORN_SIGN_PKCS12" -readpass "$VORN_SIGN_PASSWORD_FILE" -h sha256 \
        -n "VORN Tevran Stereo" "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null; then
    rm -f -- "$signed"
    echo "sign.sh: osslsigncode could not sign $file" >&2
    exit 1
fi
mv -- "$signed" "$file"
echo "signed (Authenticode, SHA-256): $(basename -- "$file")"
