#!/usr/bin/env bash
# Builds the libFuzzer targets with ASan and UBSan (clang 14) and runs each
# for a number of inputs with an input size limit, a dictionary and the
# small seeds in fuzz/seeds. The working corpora and any crash inputs go to
# the build folder.
#
#   fuzz/run.sh [RUNS] [TARGET...]   RUNS inputs per target (default 1000000)
#   fuzz/run.sh --large [RUNS]       the readers on the large test fixtures
#
# Targets: csv_reader, xlsx_reader (mutated zip bytes), xlsx_parts (mutated
# XML in a fixed stored package), data_files (library and card registry,
# with a round trip), http_request (the guest server's request reader and
# routes), phone_message (what a phone may send, and its message budget),
# websocket_reader (the sockets' frame reader, read whole and in pieces),
# card_desk (the whole application's card desk driven by steps of phones
# and host, every frame it sends checked).
# A finding stops the run with the input's file name.
# TRIVORA_FUZZ_SECONDS, when set, also bounds each target's time.
# TRIVORA_FUZZ_JOBS=N splits each target's inputs among N processes that
# share its corpus (one per core); each writes fuzz-K.log in the folder it
# was started from.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRIVORA_FUZZ_BUILD:-$root/build-fuzz}

large=0
if [ "${1:-}" = "--large" ]; then
  large=1
  shift
fi
runs=${1:-1000000}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(csv_reader xlsx_reader xlsx_parts data_files http_request phone_message websocket_reader card_desk)

if ! command -v clang++-14 >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "ok installed"; then
  echo "The fuzz targets need clang-14 and libclang-rt-14-dev (libFuzzer, ASan, UBSan):" >&2
  echo "  apt-get install clang-14 libclang-rt-14-dev" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTRIVORA_BUILD_FUZZ=ON -DTRIVORA_BUILD_TESTS=OFF -DTRIVORA_BUILD_BENCH=OFF -DTRIVORA_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

max_len() {
  case "$1" in
    xlsx_reader) echo 65536 ;;
    xlsx_parts) echo 16384 ;;
    http_request) echo 9000 ;;
    phone_message) echo 4200 ;;
    websocket_reader) echo 9000 ;;
    card_desk) echo 256 ;;
    *) echo 8192 ;;
  esac
}
dictionary() {
  case "$1" in
    csv_reader) echo "$root/fuzz/csv.dict" ;;
    data_files) echo "$root/fuzz/json.dict" ;;
    http_request) echo "$root/fuzz/http.dict" ;;
    phone_message) echo "$root/fuzz/phone.dict" ;;
    websocket_reader) echo "$root/fuzz/websocket.dict" ;;
    card_desk) echo "$root/fuzz/card_desk.dict" ;;
    *) echo "$root/fuzz/xlsx_xml.dict" ;;
  esac
}

# A small quarantine and no fill of fresh blocks: the readers allocate a
# lot per input, and the default 256 MB quarantine keeps every input on
# fresh pages, which costs two thirds of the speed here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=16:max_malloc_fill_size=0:malloc_context_size=5}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks inside system libraries (the card desk's application uses fontconfig).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  seeds=("$root/fuzz/seeds/$target")
  limit=$(max_len "$target")
  if [ $large -eq 1 ]; then
    # libFuzzer reads seeds from folders: the fixtures are copied into one.
    seeds=("$build/large_seeds/$target")
    mkdir -p "${seeds[0]}"
    case "$target" in
      csv_reader) cp "$root/tests/fixtures/packs/"*.csv "${seeds[0]}" ;;
      xlsx_reader) cp "$root/tests/fixtures/packs/"*.xlsx "$root/tests/fixtures/e2e/"*.xlsx "${seeds[0]}" ;;
      *) continue ;;
    esac
    limit=1048576
    corpus="$build/corpus/${target}_large"
    mkdir -p "$corpus"
  fi
  echo "== $target: $runs inputs, max_len $limit"
  time_limit=()
  [ -z "${TRIVORA_FUZZ_SECONDS:-}" ] || time_limit=(-max_total_time="$TRIVORA_FUZZ_SECONDS")
  leaks=()
  # The card desk's application lives on from input to input and its server
  # thread frees what an input sent, so every input would look like a leak:
  # libFuzzer would run each twice and scan the heap (three times slower).
  # Leaks are looked for once, at the end of the run, which fails on any.
  [ "$target" != card_desk ] || leaks=(-detect_leaks=0)
  # Its inputs are whole evenings of small allocations: an allocation's
  # stack costs a third of the speed; run a finding again for them.
  asan=$ASAN_OPTIONS
  [ "$target" != card_desk ] || asan="$ASAN_OPTIONS:quarantine_size_mb=4:malloc_context_size=0"
  jobs=${TRIVORA_FUZZ_JOBS:-1}
  parallel=()
  [ "$jobs" -le 1 ] || parallel=(-jobs="$jobs" -workers="$jobs")
  ASAN_OPTIONS=$asan "$build/bin/fuzz_$target" -runs="$(( (runs + jobs - 1) / jobs ))" "${parallel[@]}" \
    "${time_limit[@]}" "${leaks[@]}" -max_len="$limit" \
    -dict="$(dictionary "$target")" -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" "${seeds[@]}"
done
