#pragma once

#include <QString>

#include <benchmark/benchmark.h>

namespace ovo::bench {

// "--pictures=N" taken out of the arguments, else OVO_BENCH_PICTURES, else the fallback.
int PicturesFrom(int& argc, char** argv, int fallback);
// The library's thumbnail tool (Debian: libvips-tools); empty when it is not installed.
QString ThumbnailTool();
// A whole-process comparison: run once, timed by the benchmark itself, in milliseconds.
benchmark::internal::Benchmark* Once(benchmark::internal::Benchmark* registered);
// Runs what was registered; false for arguments the library does not know.
bool RunBenchmarks(int& argc, char** argv);

} // namespace ovo::bench
