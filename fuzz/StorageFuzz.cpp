// A "STOR" container taken from a stream, and read where it lies: the index, then every body it
// names, then the compact layout written again from what was read.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "docengine/storage/sdStorage.h"
#include "fuzz/FuzzTarget.h"
#include "platform/rtl/Streams.h"

namespace {

using namespace vistrel;

// The same bytes read where they lie must give what the copy gives, or fail as it fails.
void read(const uint8_t* data, size_t size) {
  TsdStorage viewed;
  std::string viewError;
  try {
    viewed.LoadFromMemoryView(data, static_cast<int64_t>(size));
  } catch (const EVistrelError& e) {
    viewError = e.what();
  }
  rtl::TBorrowedMemoryStream source(data, static_cast<int64_t>(size));
  TsdStorage storage;
  try {
    storage.LoadCopyFromStream(source);
  } catch (const EVistrelError& e) {
    if (viewError != e.what()) std::abort();
    throw;
  }
  if (!viewError.empty() || viewed.GetStreamCount() != storage.GetStreamCount()) std::abort();
  for (int32_t k = 0; k < storage.GetStreamCount(); ++k) {
    rtl::TMemoryStream body;
    storage.StreamRead(storage.GetStreamNames(k), body);
    const auto view = viewed.StreamView(storage.GetStreamNames(k));
    if (!view || view->size() != size_t(body.GetSize()) ||
        (!view->empty() && std::memcmp(view->data(), body.Memory(), view->size()) != 0))
      std::abort();
  }
  rtl::TMemoryStream saved;
  storage.SaveToStream(saved);
}

std::string saved(TsdStorage& storage) {
  rtl::TMemoryStream s;
  storage.SaveToStream(s);
  return {reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize())};
}

void put(TsdStorage& storage, const std::string& name, const std::string& body) {
  rtl::TBorrowedMemoryStream s(body.data(), static_cast<int64_t>(body.size()));
  storage.StreamWrite(name, s);
}

std::vector<std::string> seeds() {
  TsdStorage storage;
  std::vector<std::string> all = {saved(storage)};
  put(storage, "Index.xml", "<?xml version=\"1.0\"?><Index/>");
  put(storage, "Page0001.xml", std::string(40, 'p'));
  put(storage, "Thumb0001.bmp", "");
  all.push_back(saved(storage));
  // The working layout (index at 14, bodies with gaps) of a storage working on a file.
  const std::filesystem::path file = fuzz::ScratchPath("seed.stor");
  {
    TsdStorage working;
    working.WorkOnFile(file.string());
    put(working, "Index.xml", std::string(90, 'i'));
    put(working, "Page0001.xml", std::string(30, 'p'));
    put(working, "Page0002.xml", std::string(50, 'q'));
    working.StreamDelete("Page0001.xml");
  }
  std::ifstream in(file, std::ios::binary);
  all.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
