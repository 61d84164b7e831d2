// SPSS data files through libreadstat, from memory.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Sav.h"

#include <readstat.h>

namespace {

using namespace vistrel;

// Reads the input as an SPSS file under the small fuzzing limits, and takes an EVistrelError as
// the normal answer to a damaged one. The seed goes the other way: readstat's writer passes its
// output block by block to append, which gathers it in a string.
void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadSav(fuzz::AsText(data, size), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

ssize_t append(const void* bytes, size_t length, void* ctx) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(bytes), length);
  // Returning the full length tells the writer that the whole block was taken.
  return static_cast<ssize_t>(length);
}

// The seed sheet written by readstat's own SAV writer, with a number and a missing value.
std::vector<std::string> seeds() {
  const sheets::TSheet seed = fuzz::SeedSheet();
  std::string sav;
  readstat_writer_t* w = readstat_writer_init();
  readstat_set_data_writer(w, append);
  std::vector<readstat_variable_t*> vars;
  for (const std::string& name : seed.Rows[0])
    vars.push_back(readstat_add_variable(w, name.c_str(), READSTAT_TYPE_STRING, 40));
  readstat_variable_t* number = readstat_add_variable(w, "IDENT", READSTAT_TYPE_DOUBLE, 0);
  // Row 0 holds the column names, so the three rows of the seed sheet make 2 cases. The string's
  // address comes back to append as ctx.
  readstat_begin_writing_sav(w, &sav, static_cast<long>(seed.Rows.size() - 1));
  for (size_t r = 1; r < seed.Rows.size(); ++r) {
    readstat_begin_row(w);
    for (size_t c = 0; c < vars.size(); ++c)
      readstat_insert_string_value(w, vars[c], seed.Rows[r][c].c_str());
    if (r == 1)
      readstat_insert_double_value(w, number, 12.5);
    else
      readstat_insert_missing_value(w, number);
    readstat_end_row(w);
  }
  readstat_end_writing(w);
  readstat_writer_free(w);
  return {sav};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
