// The benchmark programs' entry: the kit starts first, as in the program.
#include <benchmark/benchmark.h>

#include "shapes/dtpKit.h"

int main(int argc, char** argv) {
  vistrel::StartKit();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
