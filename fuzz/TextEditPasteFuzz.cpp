// Clipboard text pasted into a memo edited in place: the line list splits it, the caret walks its
// lines, clicks land on it, the edit is painted with its selection and caret, and Escape brings
// the old text back.
#include <cstdlib>
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "fuzz/FuzzTarget.h"
#include "platform/vcl/Clipbrd.h"
#include "shapes/text/dtpLineEdit.h"
#include "shapes/text/dtpMemoShape.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  vcl::Clipboard().SetAsText(std::string(fuzz::AsText(data, size)));
  TdtpDocument doc;
  doc.SetBounds(0, 0, 160, 120);
  auto made = std::make_unique<TdtpMemoShape>();
  TdtpMemoShape* memo = made.get();
  doc.ShapeAdd(std::move(made));
  memo->SetDocBounds(5, 5, 20, 10);
  memo->SetText(u"old\r\ntext");
  doc.StartEdit(memo);
  const auto key = [&](vcl::TKey k, vcl::TShiftState shift = 0) { doc.KeyDown(k, shift); };
  char16_t paste = 22;
  doc.KeyPress(paste);
  // Up, Left, Home, Shift+End, Backspace, Enter, Down, Right three times, End.
  for (vcl::TKey k : {38, 37, 36}) key(k);
  key(35, vcl::ssShift);
  for (vcl::TKey k : {8, 13, 40, 39, 39, 39, 35}) key(k);
  for (int32_t y : {0, 20, 40, 80})
    for (int32_t x : {0, 30, 150}) (void)memo->CharIndexAt(x, y);
  memo->GetLineEdit()->SelectAll();
  memo->GetLineEdit()->MoveCaret(1, true);
  memo->CaretTimerTick();
  doc.PaintWindow(doc.GetClientRect());
  key(27);
  // A lost text is a finding, not a damaged input.
  if (memo->GetText() != u"old\r\ntext") std::abort();
}

std::vector<std::string> seeds() {
  return {"", "pasted", "one\ntwo\nthree", "a\r\nb\rc\n\n", "long line with blanks  and-hyphens  ",
          "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n\xFF\xFE"};
}

}  // namespace

// fontconfig's caches live past single inputs, where the leak checker looks: no finding of ours.
// Weak: the seed writer links the text shape target too, which says the same.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

VISTREL_FUZZ_TARGET(read, seeds)
