// bench_pieces: the pieces of update-apply, each measured alone (see
// scan_bench.cpp, plugin_bench.cpp and store_bench.cpp).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "pieces.h"
#include "script_lines.h"

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  if (const char *error = load_plugin_over_null_store()) {
    std::fprintf(stderr, "bench_pieces: %s\n", error);
    return 1;
  }
  load_real_store();
  bench::benchmark_script();  // built here, not in the first benchmark's time
  benchmark::RunSpecifiedBenchmarks();
  close_plugin();
  benchmark::Shutdown();
  return 0;
}
