#!/usr/bin/env bash
# The release's signing, proved with throwaway keys: scripts/release.sh packs the built modules
# again, once with a throwaway code-signing certificate and OpenPGP key, once with none. One step
# per call:
#
#   keys          a throwaway certificate authority and code-signing certificate (openssl), and a
#                 throwaway OpenPGP key in a GNUPGHOME of its own, in a temporary folder outside
#                 the repository and the build folders
#   release       scripts/release.sh --repackage with those keys: it signs and says so; the key's
#                 password appears nowhere in its output
#   authenticode  osslsigncode verifies the installer and the zip's module against the throwaway
#                 authority; one changed byte makes it fail
#   openpgp       gpg, holding only the public key as a user would, verifies SHA256SUMS.asc on
#                 SHA256SUMS and refuses a changed copy
#   installed     under Wine the signed installer puts a signed module and a signed uninstaller
#                 in place
#   unsigned      without keys nothing is signed and the notice says so; packed again, the
#                 unsigned artefacts are dist/'s, byte for byte (the installer too)
#   forget_keys   the temporary key folder goes
#
# Environment (set by the CTest project): SOURCE_DIR, DIST_DIR, VERSION, WORK.
set -euo pipefail

source "$(dirname "$0")/common.sh"

name="VORN Tevran Stereo"
base="VORN-Tevran-Stereo-$VERSION"
signed="$WORK/signed-release"
unsigned="$WORK/unsigned-release"
keys_location="$WORK/signing-keys-location"
wine64=/usr/lib/wine/wine64

keys() { cat "$keys_location"; }
pe_file() { python3 "$(dirname "$0")/pe_file.py" "$@"; }
verifies() { osslsigncode verify -CAfile "$(keys)/ca.pem" -in "$1" >"$WORK/osslsigncode.log" 2>&1; }

# A copy of a file with the byte in its middle inverted.
changed_copy() {
    local source=$1 copy=$2 size offset
    cp "$source" "$copy"
    size=$(stat -c %s "$copy")
    offset=$((size / 2))
    python3 - "$copy" "$offset" <<'EOF'
import sys
path, offset = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as f:
    f.seek(offset)
    byte = f.read(1)
    f.seek(offset)
    f.write(bytes([byte[0] ^ 0xFF]))
EOF
}

# The modules that scripts/release.sh built, which --repackage packs again.
needs_built_modules() {
    if [ ! -d "$SOURCE_DIR/build-release-linux" ] || [ ! -d "$SOURCE_DIR/build-release-windows" ]; then
        echo "skipped: no modules in build-release-linux/ and build-release-windows/ to pack again (scripts/release.sh builds them)"
        exit 77
    fi
}

# Runs scripts/release.sh --repackage into a folder, with the given environment changes; the
# output goes to LOG.
repackage() {
    local into=$1 log=$2; shift 2
    local status=0
    env "$@" "$SOURCE_DIR/scripts/release.sh" --repackage --output "$into" >"$log" 2>&1 || status=$?
    echo "  scripts/release.sh --repackage --output $into: exit code $status (output in $log)"
    return $status
}

step=${1:-}
case "$step" in
    keys)
        folder=$(mktemp -d "${TMPDIR:-/tmp}/vorn-throwaway-keys.XXXXXX")
        mkdir -p "$WORK"
        echo "$folder" > "$keys_location"
        (
            cd "$folder"
            openssl req -x509 -newkey rsa:3072 -nodes -keyout ca.key -out ca.pem -days 2 \
                -subj "/CN=VORN throwaway test authority" \
                -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
            openssl req -newkey rsa:3072 -nodes -keyout signing.key -out signing.csr \
                -subj "/CN=VORN Audio Lab (throwaway test certificate)/O=VORN Audio Lab" 2>/dev/null
            printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > signing.ext
            openssl x509 -req -in signing.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
                -extfile signing.ext -out signing.pem 2>/dev/null
            openssl rand -hex 24 > password
            openssl pkcs12 -export -in signing.pem -inkey signing.key -certfile ca.pem \
                -passout file:password -out signing.p12
            rm -f ca.key signing.key signing.csr

            mkdir -m 0700 gnupg
            openssl rand -hex 24 > passphrase
            GNUPGHOME="$folder/gnupg" gpg --batch --quiet --pinentry-mode loopback --passphrase-file passphrase \
                --quick-gen-key "VORN Audio Lab throwaway release key <releases@vorn-audio-lab.invalid>" ed25519 sign 2d 2>/dev/null
            GNUPGHOME="$folder/gnupg" gpg --batch --with-colons --list-secret-keys | awk -F: '/^fpr:/ { print $10; exit }' > fingerprint
            GNUPGHOME="$folder/gnupg" gpg --batch --armor --export "$(cat fingerprint)" > public.asc
        )
        expect "a code-signing certificate issued by the throwaway authority" \
            openssl verify -CAfile "$folder/ca.pem" -purpose any "$folder/signing.pem"
        expect "its PKCS#12 file opens with the password file" \
            openssl pkcs12 -in "$folder/signing.p12" -passin "file:$folder/password" -noout
        expect "an OpenPGP key" test -s "$folder/fingerprint"
        expect "and its public half for users" test -s "$folder/public.asc"
        finish signing.keys ;;

    release)
        needs_built_modules
        folder=$(keys)
        rm -rf "$signed" "$signed.stage"
        log="$WORK/release-signed.log"
        status=0
        repackage "$signed" "$log" \
            VORN_SIGN_PKCS12="$folder/signing.p12" VORN_SIGN_PASSWORD_FILE="$folder/password" \
            GNUPGHOME="$folder/gnupg" VORN_GPG_KEY="$(cat "$folder/fingerprint")" \
            VORN_GPG_PASSPHRASE_FILE="$folder/passphrase" || status=$?
        grep -E "^(signed|== Signed|\*\*\* UNSIGNED)" "$log" | sed 's/^/  /'
        expect "scripts/release.sh signs and packs (exit code 0)" [ "$status" -eq 0 ]
        expect "it signs the module, the uninstaller and the installer" \
            [ "$(grep -c '^signed (Authenticode, SHA-256)' "$log")" -eq 3 ]
        expect "it says the Windows artefacts are signed" grep -q "^== Signed (Authenticode)" "$log"
        expect "it says SHA256SUMS is signed" grep -q "^== Signed (OpenPGP)" "$log"
        expect "no notice of unsigned artefacts" not grep -q "UNSIGNED" "$log"
        expect "SHA256SUMS.asc is beside SHA256SUMS" [ -s "$signed/SHA256SUMS.asc" ]
        expect "the password is in no output" not grep -q -F -f "$folder/password" "$log"
        expect "the passphrase is in no output" not grep -q -F -f "$folder/passphrase" "$log"
        expect "no key file was copied into the output" \
            [ -z "$(find "$signed" "$signed.stage" \( -name '*.p12' -o -name '*.key' -o -name 'password' -o -name 'passphrase' \) -print -quit)" ]
        finish signing.release ;;

    authenticode)
        mkdir -p "$WORK/authenticode"
        rm -rf "$WORK/authenticode/zip"
        unzip -q "$signed/$base-windows-x64.zip" -d "$WORK/authenticode/zip"
        module="$WORK/authenticode/zip/$name.vst3/Contents/x86_64-win/$name.vst3"
        for file in "$signed/$base-windows-x64-setup.exe" "$module"; do
            label=$(basename "$file")
            expect "$label verifies against the throwaway authority" verifies "$file"
            grep -E "^(Signature verification|Message digest algorithm)" "$WORK/osslsigncode.log" | sort -u | sed "s/^/  $label: /"
            changed="$WORK/authenticode/changed-$label"
            changed_copy "$file" "$changed"
            expect "$label with one changed byte does not verify" not verifies "$changed"
        done
        expect "the installer's signature uses SHA-256" bash -c "osslsigncode verify -CAfile '$(keys)/ca.pem' -in '$signed/$base-windows-x64-setup.exe' | grep -q 'Message digest algorithm  *: SHA256'"
        finish signing.authenticode ;;

    openpgp)
        # A user's keyring: the vendor's public key and nothing else.
        user=$(mktemp -d "${TMPDIR:-/tmp}/vorn-user-gnupg.XXXXXX")
        gpg() { command gpg --homedir "$user" --batch "$@"; }
        gpg --quiet --import "$(keys)/public.asc" 2>/dev/null
        expect "gpg --verify SHA256SUMS.asc SHA256SUMS passes" gpg --verify "$signed/SHA256SUMS.asc" "$signed/SHA256SUMS"
        gpg --verify "$signed/SHA256SUMS.asc" "$signed/SHA256SUMS" 2>&1 | sed 's/^/  /'
        changed_copy "$signed/SHA256SUMS" "$WORK/SHA256SUMS.changed"
        expect "the changed copy differs" not cmp -s "$signed/SHA256SUMS" "$WORK/SHA256SUMS.changed"
        expect "gpg --verify refuses a changed SHA256SUMS" not gpg --verify "$signed/SHA256SUMS.asc" "$WORK/SHA256SUMS.changed"
        expect "the signed checksums hold for the signed files" bash -c "cd '$signed' && sha256sum --quiet -c SHA256SUMS"
        rm -rf "$user"
        finish signing.openpgp ;;

    installed)
        export WINEPREFIX="$WORK/wine-prefix-signed" WINEARCH=win64 WINEDEBUG=-all
        rm -rf "$WINEPREFIX"
        "$wine64" wineboot --init >/dev/null 2>&1
        /usr/lib/wine/wineserver -w
        status=0
        "$wine64" "$signed/$base-windows-x64-setup.exe" /S || status=$?
        /usr/lib/wine/wineserver -w
        expect "the signed installer installs (exit code $status)" [ "$status" -eq 0 ]
        installed_module="$WINEPREFIX/drive_c/Program Files/Common Files/VST3/$name.vst3/Contents/x86_64-win/$name.vst3"
        uninstaller="$WINEPREFIX/drive_c/Program Files/VORN Audio Lab/$name/uninstall.exe"
        expect "the installed module verifies against the throwaway authority" verifies "$installed_module"
        expect "the uninstaller the installer wrote verifies too" verifies "$uninstaller"
        rm -rf "$WINEPREFIX"
        finish signing.installed ;;

    unsigned)
        needs_built_modules
        rm -rf "$unsigned" "$unsigned.stage"
        log="$WORK/release-unsigned.log"
        status=0
        repackage "$unsigned" "$log" -u VORN_SIGN_PKCS12 -u VORN_SIGN_PASSWORD_FILE -u VORN_GPG_KEY || status=$?
        grep -E "UNSIGNED" "$log" | sed 's/^/  /'
        expect "scripts/release.sh packs without keys (exit code 0)" [ "$status" -eq 0 ]
        expect "it says the Windows artefacts are unsigned" grep -q "UNSIGNED: the Windows module and installer" "$log"
        expect "it says SHA256SUMS is unsigned" grep -q "UNSIGNED: no SHA256SUMS.asc" "$log"
        expect "nothing was signed" not grep -q "^signed" "$log"
        expect "no SHA256SUMS.asc" [ ! -e "$unsigned/SHA256SUMS.asc" ]
        expect "the installer carries no signature" not pe_file signed "$unsigned/$base-windows-x64-setup.exe"
        rm -rf "$WORK/unsigned-zip"
        unzip -q "$unsigned/$base-windows-x64.zip" -d "$WORK/unsigned-zip"
        expect "the zip's module carries no signature" not pe_file signed "$WORK/unsigned-zip/$name.vst3/Contents/x86_64-win/$name.vst3"
        # Packed again from the same modules and commit, every unsigned artefact is dist/'s, byte
        # for byte, when dist/ was made from those modules (unsigned) at this commit.
        stamp=$(cat "$SOURCE_DIR/build-release-package/source" 2>/dev/null || true)
        head=$(git -C "$SOURCE_DIR" rev-parse HEAD)
        if [ "$stamp" = "$head" ] && [ -z "$(git -C "$SOURCE_DIR" status --porcelain)" ] && [ ! -e "$DIST_DIR/SHA256SUMS.asc" ]; then
            while read -r digest file; do
                expect "$file packed again is the same bytes" cmp -s "$DIST_DIR/$file" "$unsigned/$file"
            done < "$DIST_DIR/SHA256SUMS"
        else
            echo "  (dist/ was not made unsigned from these modules at this commit: packing again is not compared with it)"
        fi
        finish signing.unsigned ;;

    forget_keys)
        if [ -f "$keys_location" ]; then
            case "$(keys)" in
                */vorn-throwaway-keys.*) rm -rf -- "$(keys)" ;;
            esac
            rm -f "$keys_location"
        fi
        echo "the throwaway keys are gone" ;;

    *)
        sed -n '2,24p' "$0"
        exit 2 ;;
esac
