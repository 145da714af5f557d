#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   ./build.sh run [MODEL]            install what is missing, build (Release) and open MODEL in the
#                                     window (examples/sample.mevix by default); without a display,
#                                     reduce it by 25, 50 and 75 % into build/reduced/ and draw it there
#   ./build.sh test                   install, build, run the whole suite with ctest on a
#                                     virtual display (xvfb-run)
#   ./build.sh test --sanitize        the same with AddressSanitizer and UBSan (build-asan/)
#   ./build.sh test --tsan            the same with ThreadSanitizer (build-tsan/)
#   ./build.sh bench [ARGS...]        build and run the benchmarks
#   ./build.sh reduce-bench [ARGS...] build and run the reduction comparison (--help for options)
#   ./build.sh obj-bench [RUNS]       build and time loading a 1,000,000-triangle OBJ beside tinyobjloader
#   ./build.sh render-bench [N] [RUNS] build and time the view's vertices for N triangles beside a plain copy
#   ./build.sh vrml-bench [RUNS]      build and time opening a 1.3M-triangle VRML file beside the same OBJ
#   ./build.sh ply-bench [RUNS]       build and time opening a 1M-triangle binary PLY file beside the same OBJ
#   ./build.sh batch-bench [RUNS] [FILES] build and time mevix-cli batch over FILES generated models
#                                     (50 by default), one at a time and on every hardware thread
set -euo pipefail
caller_dir=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)

# Debian packages the build and the tests need.
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libglu1-mesa-dev
  libmeshoptimizer-dev libcgal-dev
  libtinyobjloader-dev
  libcoin-dev libassimp-dev
  qt6-base-dev libqt6opengl6-dev qt6-image-formats-plugins qt6-svg-dev
  libgl1-mesa-dri xvfb xauth zlib1g-dev
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

configure_and_build() {
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir" -j "$jobs"
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    # A MODEL path is taken relative to where the command was given. The
    # main job: show the model's figures, reduce it by 25, 50 and 75 percent
    # in one run and save those levels beside each other in build/reduced/.
    model=${1:-$root/examples/sample.mevix}
    cd "$caller_dir"
    # With a display the desktop program opens the model; without one the
    # same work is done on the command line, and pictures show the result.
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec "$root/build/app/mevix" "$model"
    fi
    echo "No display (DISPLAY is not set): running the command-line job instead of the window." >&2
    name=$(basename "$model")
    out="$root/build/reduced/${name%.*}.mevix"
    mkdir -p "$root/build/reduced"
    "$root/build/cli/mevix-cli" info "$model"
    "$root/build/cli/mevix-cli" reduce "$model" "$out" --remove 25,50,75
    # Pictures of the model and of its level at 50 % removed, drawn as the
    # window draws them (on a virtual display when there is none).
    runner=()
    [ -n "${DISPLAY:-}" ] || runner=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
    "${runner[@]}" "$root/build/app/mevix" --snapshot "${out%.*}.png" "$model"
    "${runner[@]}" "$root/build/app/mevix" --snapshot "${out%.*}.50.png" --ratio 50 "$model"
    echo "Pictures: ${out%.*}.png and ${out%.*}.50.png"
    ;;
  test)
    mode=${1:-}
    install_missing
    case "$mode" in
      "")         dir=build;      flags=(-DCMAKE_BUILD_TYPE=Release) ;;
      --sanitize) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DMEVIX_SANITIZE=address;undefined") ;;
      --tsan)     dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEVIX_SANITIZE=thread) ;;
      *) echo "usage: $0 test [--sanitize|--tsan]" >&2; exit 2 ;;
    esac
    configure_and_build "$dir" "${flags[@]}"
    # The glTF writer's tests check the files with the Khronos validator
    # where npm can install it; without it that check is skipped.
    if command -v npm >/dev/null 2>&1 && [ ! -d "$dir/npm/node_modules/gltf-validator" ]; then
      npm install --prefix "$dir/npm" --no-audit --no-fund --silent gltf-validator >/dev/null 2>&1 ||
        echo "gltf-validator could not be installed: the glTF validation test will be skipped" >&2
    fi
    # The view and the window are tested on a real display; CI has none, so
    # the suite runs on a virtual one (a server of its own per run, so runs
    # side by side do not meet). The server must not reset when its last
    # client leaves: a test starting at that moment, beside one that has
    # just ended, would find no display. Settings go to a scratch folder,
    # never the user's.
    config=$(mktemp -d)
    trap 'rm -rf "$config"' EXIT
    # Leaks the system's libraries keep until exit, suppressed by library,
    # and without the table of suppressions used: tests read the programs'
    # last line of stderr, which that table would take.
    if [ "$mode" = --sanitize ]; then
      export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
    fi
    # A runtime folder of the run's own too, which Qt otherwise makes in /tmp
    # for every test process at once.
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    trap 'rm -rf "$config" "$runtime"' EXIT
    XDG_CONFIG_HOME="$config" XDG_RUNTIME_DIR="$runtime" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
      ctest --test-dir "$dir" --output-on-failure -j "$jobs"
    ;;
  bench)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    exec build/bench/mevix_bench "$@"
    ;;
  reduce-bench)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    exec build/bench/mevix_reduce_bench "$@"
    ;;
  obj-bench)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    exec build/bench/mevix_obj_bench "$@"
    ;;
  render-bench)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    exec build/bench/mevix_render_bench "$@"
    ;;
  vrml-bench)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    exec build/bench/mevix_import_bench wrl "$@"
    ;;
  ply-bench)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    exec build/bench/mevix_import_bench ply "$@"
    ;;
  batch-bench)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    exec build/bench/mevix_batch_bench "$@"
    ;;
  *)
    sed -n '2,16p' "$0" >&2
    exit 2
    ;;
esac
