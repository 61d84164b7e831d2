// Writes every target's seeds: <folder>/<Name>/seed-<k>. Each folder is emptied first, so the
// seeds are always those of the writers built.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "fuzz/FuzzTarget.h"
#include "shapes/dtpKit.h"

// Runs each registered target's seed function and writes the results as numbered files, counting
// from seed-0 in a folder per target. The kit is started before any seeds are made. A wrong
// argument count returns 2; the first exception ends the run with 1, leaving later targets'
// folders as they were.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  vistrel::StartKit();
  try {
    for (const vistrel::fuzz::TFuzzTarget& target : vistrel::fuzz::FuzzTargets()) {
      const fs::path folder = fs::path(argv[1]) / target.Name;
      fs::remove_all(folder);
      fs::create_directories(folder);
      int k = 0;
      for (const std::string& seed : target.Seeds()) {
        std::ofstream out(folder / ("seed-" + std::to_string(k++)), std::ios::binary);
        out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
        if (!out) throw std::runtime_error("cannot write " + (folder / "seed").string());
      }
      // A target without seeds counts as a failure, so an empty corpus can't pass unnoticed.
      if (k == 0) throw std::runtime_error(target.Name + " has no seeds");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "MakeSeeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
