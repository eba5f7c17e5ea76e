#!/usr/bin/env bash
# Installs the Debian packages a step needs, only those that are missing.
# Usage: scripts/install-dependencies.sh [build] [test] [bench] [sanitize] [display] [windows]
#                                       [arm64] [manual] [release] [release-test]
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build)

packages=()
for group in "${groups[@]}"; do
    case "$group" in
        build)
            # Debian's JUCE 7.0.5 (cmake/modules/Juce.cmake) with the libraries its modules link (its
            # image codecs are the system's libpng and libjpeg), GNU patch for the build's fix to
            # JUCE's VST3 wrapper, a font so that text renders on a bare machine, and ccache,
            # through which every build compiles (cmake/modules/CompilerCache.cmake).
            packages+=(build-essential cmake pkg-config ccache patch juce-modules-source
                       libfreetype-dev libasound2-dev libx11-dev libxext-dev libxinerama-dev
                       libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev libpng-dev libjpeg-dev
                       fonts-dejavu-core) ;;
        test)
            # lilv-utils: lv2info, which describes the LV2 plug-in as LV2 hosts see it.
            # qemu-user: runs the plug-in on an emulated processor without AVX.
            packages+=(googletest libgtest-dev lilv-utils qemu-user) ;;
        bench)
            packages+=(libbenchmark-dev) ;;
        sanitize)
            # clang with its sanitizer and libFuzzer runtimes.
            packages+=(clang libclang-rt-14-dev) ;;
        display)
            packages+=(xvfb xauth) ;;
        windows)
            # Debian's JUCE 7.0.5, as every build; the 64-bit Windows cross toolchain (posix
            # threads, for std::thread and std::mutex), windres, the target's zlib, the tools that
            # fetch and unpack Debian's source packages of libjpeg and libpng; GoogleTest's
            # sources, built for the target; Wine to run the Windows tests, and wrestool and Python
            # to read the module's version resource back.
            packages+=(juce-modules-source g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                       binutils-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev dpkg-dev googletest
                       wine64 icoutils python3) ;;
        arm64)
            # The arm64 cross-build: Debian's cross compiler, the arm64 builds of what the modules
            # and their tests link (installed beside the machine's own through multiarch, below),
            # and QEMU's user-mode emulator, which runs the arm64 programs on this machine.
            packages+=(crossbuild-essential-arm64 qemu-user
                       libfreetype-dev:arm64 libasound2-dev:arm64 libx11-dev:arm64 libxext-dev:arm64
                       libxinerama-dev:arm64 libxrandr-dev:arm64 libxcursor-dev:arm64 libxcomposite-dev:arm64
                       libgl-dev:arm64 libpng-dev:arm64 libjpeg-dev:arm64 libgtest-dev:arm64) ;;
        manual)
            # What makes the manual: cmark-gfm turns its Markdown into HTML, Chromium prints the
            # page to PDF, Python runs the script between them (scripts/manual.sh).
            packages+=(cmark-gfm chromium python3 fonts-dejavu-core) ;;
        release)
            # What packs the release beside CPack: NSIS for the Windows installer, dpkg-shlibdeps
            # (dpkg-dev), which CPack asks for the package's Depends, and what signs it when the
            # vendor's keys are given (osslsigncode for Authenticode, gpg for SHA256SUMS).
            packages+=(nsis dpkg-dev binutils osslsigncode gnupg) ;;
        release-test)
            # What checks the release as users meet it: lintian; 64-bit Wine (everything
            # Windows that ships is 64-bit, so no build machine needs to run 32-bit programs);
            # wrestool for the installer's version information; openssl, gpg and osslsigncode for
            # the signing tests with throwaway keys; and for the manual as readers meet it,
            # Chromium driven by Selenium, and poppler's pdfinfo and pdftotext for the PDF.
            packages+=(lintian wine64 icoutils python3 lilv-utils openssl gnupg osslsigncode
                       chromium chromium-driver python3-selenium poppler-utils) ;;
        *)
            echo "unknown package group: $group" >&2
            exit 2 ;;
    esac
done

# Groups share some packages: each is asked for once.
declare -A asked=()
missing=()
for package in "${packages[@]}"; do
    [ -z "${asked[$package]:-}" ] || continue
    asked[$package]=1
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

echo "Installing: ${missing[*]}"
# The arm64 packages come from the same archive as the machine's own, once dpkg knows the
# architecture (multiarch).
# Where that fails (an archive without arm64), the architecture is taken away again, so that the
# machine's own package lists keep updating.
added_arm64=0
if printf '%s\n' "${missing[@]}" | grep -q ':arm64$' && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
    added_arm64=1
fi
# Waits for another package manager that holds the lock instead of failing at once.
if ! { $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq &&
       DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"; }; then
    if [ $added_arm64 -eq 1 ]; then
        $sudo dpkg --remove-architecture arm64 || true
    fi
    exit 1
fi
