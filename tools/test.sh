#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite:
#   1. Release build (gcc): every test, the VST3 and LV2 modules loaded from disk, the tools;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build (clang): the same tests, then the fuzzer;
#   3. RealtimeSanitizer build (clang 22): the processing tests with the audio path marked non-blocking;
#   4. Windows x64 build (mingw-w64, tools/build-windows.sh): the modules' files read back, then the
#      modules loaded under Wine and compared with what the Linux build writes for the same input;
#   5. juce8: the Release build and every test of stage 1 against the JUCE 8.0.12 source tree in
#      TORVALE_JUCE8_DIR (skipped, with one line saying so, when that is unset);
#   6. packages: tools/package.sh, from the release and windows stages' trees, then the packages
#      installed and used (the .deb into a throw-away root).
# TORVALE_CLAP_EXTENSIONS_DIR, in the environment, adds TORVALE.clap and its tests to the release,
# windows, juce8 and packages stages (Builds/CLAP.cmake); .ci/run sets it when the tree is beside the clone.
# The exit status is the result. Set TORVALE_TEST_STAGES to run a subset, e.g. "release asan".
# Each stage ends with a line giving its wall and CPU time.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash tools/setup.sh

# Each stage installs what its own tests use, beyond the lists every build needs: the release, asan
# and juce8 suites run the Debian packaging script's own tests, which need its tools.
setup_for() {
    case "$1" in
        release | asan | juce8) bash tools/setup.sh deb ;;
    esac
}

jobs="${JOBS:-$(nproc)}"
stages="${TORVALE_TEST_STAGES:-release asan rtsan windows juce8 packages}"
fuzz_seconds="${TORVALE_FUZZ_SECONDS:-60}"

run_ctest() {
    # GUI tests open real windows: give them a display of their own.
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 600 "${@:2}"
}

run_stage() {
    local stage="$1"
    setup_for "$stage"
    case "$stage" in
        release)
            cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
            cmake --build build/release -j "$jobs"
            run_ctest build/release
            ;;
        asan)
            cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
                -DTORVALE_SANITIZE=ON -DTORVALE_FUZZ=ON -DTORVALE_BUILD_BENCH=OFF
            cmake --build build/asan -j "$jobs"
            export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
            export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/support/ubsan.supp"
            export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
            run_ctest build/asan
            bash tests/fuzz/run-fuzzer.sh build/asan "$fuzz_seconds"
            unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
            ;;
        rtsan)
            cmake -S . -B build/rtsan -DCMAKE_BUILD_TYPE=Release \
                -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
                -DTORVALE_RTSAN=ON -DTORVALE_BUILD_BENCH=OFF -DTORVALE_BUILD_TOOLS=OFF \
                -DTORVALE_TEST_AREAS=realtime
            cmake --build build/rtsan -j "$jobs" --target torvale_realtime_tests
            ctest --test-dir build/rtsan --output-on-failure -j "$jobs" -L realtime
            ;;
        windows)
            # The Linux reference comes from the release build's tree, built only as far as it needs.
            cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
            cmake --build build/release -j "$jobs" --target torvale_windows_reference
            mkdir -p build/windows
            build/release/tests/windows/torvale-windows-reference build/windows/linux-reference
            JOBS="$jobs" bash tools/build-windows.sh --tests
            # Each test program runs under Wine (tests/windows/run-wine.sh).
            ctest --test-dir build/windows --output-on-failure -j "$jobs" --timeout 600 -L windows --no-tests=error
            ;;
        juce8)
            if [ -z "${TORVALE_JUCE8_DIR:-}" ]; then
                echo "juce8: skipped, TORVALE_JUCE8_DIR is unset; set it to a JUCE 8.0.12 source tree" \
                    "(the 8.0.12 release archive from https://github.com/juce-framework/JUCE/releases)"
                skipped+=" $stage"
                return 0
            fi
            if [ ! -f "$TORVALE_JUCE8_DIR/CMakeLists.txt" ] || [ ! -d "$TORVALE_JUCE8_DIR/modules" ]; then
                echo "juce8: TORVALE_JUCE8_DIR=$TORVALE_JUCE8_DIR is not a JUCE source tree" >&2
                exit 2
            fi
            # Configuring a source tree builds the framework's juceaide first, one file at a time
            # unless the parallel level says otherwise.
            CMAKE_BUILD_PARALLEL_LEVEL="$jobs" \
                cmake -S . -B build/juce8 -DCMAKE_BUILD_TYPE=Release -DTORVALE_JUCE_DIR="$TORVALE_JUCE8_DIR"
            cmake --build build/juce8 -j "$jobs"
            run_ctest build/juce8
            ;;
        packages)
            # package.sh reuses build/release and build/windows, building only what they lack.
            JOBS="$jobs" bash tools/package.sh
            (cd dist && sha256sum --check --strict SHA256SUMS)
            eval "$(cmake -P tools/packaging/identity.cmake)"
            cmake --build build/release -j "$jobs" --target torvale_deb_tests
            TORVALE_DEB_PACKAGE="$root/dist/torvale_${TORVALE_VERSION}_amd64.deb" \
                run_ctest build/release -L packages --no-tests=error
            # The Windows installer and zip, installed under Wine (the Windows build's test host).
            bash tests/packages/windows-installer.sh build/windows dist "$TORVALE_VERSION"
            ;;
        *)
            echo "unknown test stage: $stage" >&2
            exit 2
            ;;
    esac
}

skipped=""
for stage in $stages; do
    echo "=== test stage: $stage"
    TIMEFORMAT="=== test stage $stage took %0R s wall, %0U s user + %0S s sys CPU"
    time run_stage "$stage"
done

echo "=== all test stages passed: $stages${skipped:+ (skipped:$skipped)}"
