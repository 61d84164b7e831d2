/*
 * Reduces a reader's answer or refusal to coarse features and hashes each into a slot of one
 * shared counter table. Sizes are bucketed and texts classed, so only a change of shape reaches
 * new slots.
 */
#include "fuzz/AnswerFeedback.h"

#include <bit>
#include <cstdint>

// libFuzzer clears these before each input and takes each as an edge of its own.
__attribute__((used, section("__libfuzzer_extra_counters"))) static uint8_t gAnswerCounts[4096];

namespace vistrel::fuzz {
namespace {

void count(uint32_t kind, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
  uint32_t h = 2166136261u;
  for (const uint32_t v : {kind, a, b, c}) h = (h ^ v) * 16777619u;
  uint8_t& counter = gAnswerCounts[h % sizeof gAnswerCounts];
  // Stops at 255, since wrapping to 0 would make the feature look unseen.
  if (counter < 255) ++counter;
}

// Doubling ranges: 0, 1, 2 to 3 and 4 to 7 give buckets 0, 1, 2 and 3.
uint32_t sizeBucket(size_t n) { return static_cast<uint32_t>(std::bit_width(n)); }

uint32_t byteClass(std::string_view text) {
  if (text.empty()) return 0;
  const auto u = static_cast<unsigned char>(text[0]);
  if (u >= '0' && u <= '9') return 1;
  if ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') return 2;
  if (u >= 0x80) return 3;
  return 4;
}

// A text's words without what is quoted and without figures.
uint32_t pattern(std::string_view text) {
  uint32_t h = 2166136261u;
  bool quoted = false;
  for (const char ch : text) {
    // The closing quote is still hashed, the opening one isn't: 'field "ab" 12' and 'field "xyz"
    // 7' hash alike.
    if (ch == '"') quoted = !quoted;
    if (quoted || (ch >= '0' && ch <= '9')) continue;
    h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
  }
  return h;
}

}  // namespace

void CountAnswer(const sheets::TSheet& sheet) {
  constexpr size_t kFields = 16;
  count(1, sizeBucket(sheet.Rows.size()));
  for (const sheets::TSheetRow& row : sheet.Rows) {
    count(2, sizeBucket(row.size()));
    for (size_t c = 0; c < row.size() && c < kFields; ++c) count(3, static_cast<uint32_t>(c), sizeBucket(row[c].size()), byteClass(row[c]));
  }
  // Columns from 16 on share one value.
  for (const sheets::TSheetNote& note : sheet.Notes) count(4, pattern(note.Text), note.Row == 0, static_cast<uint32_t>(std::min(note.Column, kFields)));
}

void CountRefusal(std::string_view reason) { count(5, pattern(reason)); }

void CountedRead(const std::function<sheets::TSheet()>& read) {
  try {
    CountAnswer(read());
  } catch (const sheets::ESheetError& e) {
    CountRefusal(e.what());
    throw;
  }
}

}  // namespace vistrel::fuzz
