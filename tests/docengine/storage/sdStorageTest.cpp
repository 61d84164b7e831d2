// test-label: bytecore
#include "docengine/storage/sdStorage.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnicodeCase.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using rtl::TFileStream;
using rtl::TMemoryStream;
using rtl::TStream;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// --- helpers ---

TMemoryStream StreamOf(const Bytes& bytes) {
  // The writing leaves the position at the end of the bytes, and no caller rewinds the stream.
  // That works because the storage takes a handed stream from its start, whatever its position;
  // the batch and spill tests rely on the same rule.
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return s;
}

// Goes through a temporary stream that dies on return, so a test that reads the body back later
// proves that the storage holds the bytes by itself.
void Write(TsdStorage& st, const std::string& name, const Bytes& bytes) {
  TMemoryStream s = StreamOf(bytes);
  st.StreamWrite(name, s);
}

// Besides fetching the body, each call checks that StreamRead leaves the target stream rewound to
// 0. A name that is not in the storage makes StreamRead throw, so the error passes through here to
// the caller.
Bytes Read(TsdStorage& st, const std::string& name) {
  TMemoryStream s;
  st.StreamRead(name, s);
  EXPECT_EQ(s.GetPosition(), 0);
  return s.Bytes();
}

// Gives the compact form, the one with the index at 81, whatever layout the storage works in. Two
// storages with equal names, order and bodies therefore give equal bytes, which the batch test
// uses as its comparison.
Bytes Saved(TsdStorage& st) {
  TMemoryStream s;
  st.SaveToStream(s);
  return s.Bytes();
}

// Little-endian: the loop starts at the highest byte and shifts it up, so the bytes 14, 0, 0, 0,
// 0, 0, 0, 0 give 14. Building the value unsigned keeps the shifts well defined for negative
// numbers. A position past the end throws from at() instead of reading stray memory.
int64_t Int64At(const Bytes& b, size_t pos) {
  uint64_t u = 0;
  for (int k = 7; k >= 0; --k) u = u << 8 | b.at(pos + k);
  return static_cast<int64_t>(u);
}

// Each byte is widened to uint32_t before its shift; as a promoted int, a top byte of 128 or more
// would be shifted into the sign bit.
int32_t Int32At(const Bytes& b, size_t pos) {
  return static_cast<int32_t>(uint32_t(b.at(pos)) | uint32_t(b.at(pos + 1)) << 8 |
                              uint32_t(b.at(pos + 2)) << 16 | uint32_t(b.at(pos + 3)) << 24);
}

// Inverse of Int64At. The cast to unsigned makes -1 come out as eight bytes of 255, which the
// damage tests need for their negative offsets. It overwrites in place and never grows the vector:
// at() throws if the field does not fit.
void PutInt64At(Bytes& b, size_t pos, int64_t v) {
  for (int k = 0; k < 8; ++k) b.at(pos + k) = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k));
}

void PutInt32At(Bytes& b, size_t pos, int32_t v) {
  for (int k = 0; k < 4; ++k) b.at(pos + k) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

// One index entry as it lies in the file: start (8 bytes), size (8), name length (4), then the
// name without a terminator. An entry thus takes 20 bytes plus the name, and the start, size and
// length fields lie at entryPos, entryPos + 8 and entryPos + 16.
struct Entry {
  std::string name;
  int64_t start;
  int64_t size;
  size_t entryPos;  // where the entry begins in the file
};

// An index reader of the test's own, to look at where bodies were put.
std::vector<Entry> ParseIndex(const Bytes& b) {
  // Follows the offset at byte 6 to the entry count, then walks the entries, which have no fixed
  // width: each step is 20 plus the name length. Bodies are never touched, so a prefix of a file
  // is enough if it holds the whole index. The input has to be a well-formed container, since
  // count and lengths are taken as they are.
  std::vector<Entry> out;
  size_t p = static_cast<size_t>(Int64At(b, 6));
  const int32_t n = Int32At(b, p);
  p += 4;
  for (int32_t k = 0; k < n; ++k) {
    Entry e{"", Int64At(b, p), Int64At(b, p + 8), p};
    const int32_t len = Int32At(b, p + 16);
    e.name.assign(reinterpret_cast<const char*>(b.data() + p + 20), static_cast<size_t>(len));
    p += 20 + static_cast<size_t>(len);
    out.push_back(e);
  }
  return out;
}

// Matches only names that begin with "~TMP" (rfind with position 0 can match nowhere else), so the
// .stor files a test keeps in the same folder are not counted. The order is that of the directory
// listing, which is unspecified.
std::vector<std::string> TempFilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("~TMP", 0) == 0) out.push_back(name);
  }
  return out;
}

// Points the system's temporary folder somewhere for one test.
class TmpDirOverride {
 public:
  // TMPDIR belongs to the whole process, so the override reaches every storage that creates a
  // temporary file while this object lives. Declare it before the storages it is meant for.
  explicit TmpDirOverride(const std::string& folder) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may go stale once the environment changes. The comma puts both assignments under the one
    // condition.
    if (const char* old = std::getenv("TMPDIR")) FOld = old, FHadOld = true;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  // A variable that was not set before is removed again rather than set to an empty string, which
  // programs may treat differently.
  ~TmpDirOverride() {
    if (FHadOld) {
      ::setenv("TMPDIR", FOld.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::string FOld;
  bool FHadOld = false;
};

// A private storage whose working stream lies in a "~TMP" file from the start, so that its working
// layout can be looked at.
struct SpilledStorage {
  // The order of these members matters. They are built from top to bottom, so TMPDIR points into
  // dir before the storage can create its file, and destroyed from bottom to top, so the storage
  // lets go of its file before the variable is restored and the folder object goes.
  test::TempDir dir;
  TmpDirOverride tmp{dir.path().string()};
  TsdStorage st;
  // With a limit of one byte, the smallest container is already past the memory cache.
  SpilledStorage() { st.SetMemoryCache(1); }
  // Reads the temporary file while the storage still has it open, so it shows the layout after the
  // last finished call. With no such file the expectation fails and an empty result comes back, on
  // which ParseIndex then throws.
  Bytes Working() const {
    const auto temps = TempFilesIn(dir.path());
    EXPECT_EQ(temps.size(), 1u);
    return temps.empty() ? Bytes{} : test::ReadFileBytes((dir.path() / temps[0]).string());
  }
};

// The regions an index refers to, the index itself included.
std::vector<std::pair<size_t, size_t>> RegionsOf(const Bytes& b) {
  const auto index = ParseIndex(b);
  const size_t at = static_cast<size_t>(Int64At(b, 6));
  // Starts just past the count, which is the right end for an index with no entries. In the loop
  // each entry moves it on, so the last one leaves it at the end of the index. A 57-byte file with
  // one 10-byte body "first" gives the regions 18..28 and 28..57.
  size_t end = at + 4;
  std::vector<std::pair<size_t, size_t>> out;
  for (const auto& e : index) {
    end = e.entryPos + 20 + e.name.size();
    out.emplace_back(static_cast<size_t>(e.start), static_cast<size_t>(e.start + e.size));
  }
  out.emplace_back(at, end);
  return out;
}

// A file worked on never touches what the index on disk refers to before the next index is on
// disk, so the file as it was before a change must show through in the file after it.
void ExpectOldRegionsKept(const Bytes& before, const Bytes& after, const std::string& what) {
  // The header is left out on purpose: its offset field has to change when a new index takes over.
  // An empty body gives a region of length 0, which matches anything.
  for (const auto& [start, end] : RegionsOf(before)) {
    // Has to stop the function, not just report: std::equal below would otherwise run past the end
    // of the shorter file.
    ASSERT_LE(end, after.size()) << what;
    EXPECT_TRUE(std::equal(before.begin() + static_cast<long>(start), before.begin() + static_cast<long>(end),
                           after.begin() + static_cast<long>(start)))
        << what << ": " << start << ".." << end;
  }
}

// Turns an expected failure into its message so that tests can compare exact texts. An empty
// result means that nothing was thrown. Only EVistrelError and what derives from it is caught;
// other exceptions go on to the test and fail it.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVistrelError& e) {
    return e.what();
  }
  return "";
}

// --- the compact layout, byte by byte ---

TEST(StorageLayout, EmptyStorageSavesTo85Bytes) {
  TsdStorage st;
  const Bytes b = Saved(st);
  // 85 is the header of 14 bytes, a text field of 67 and the 4-byte entry count. The index offset
  // is 14 + 67 = 81, even with no streams.
  ASSERT_EQ(b.size(), 85u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "STOR");
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(b[5], 1);
  EXPECT_EQ(Int64At(b, 6), 81);
  const std::string field(b.begin() + 14, b.begin() + 81);
  EXPECT_EQ(field.rfind("\r\nCreated with Vistrel - Info: ", 0), 0u);
  const size_t text = field.find('\0');
  ASSERT_NE(text, std::string::npos);
  // The text ends with a line break right before the first NUL. The prefix check above makes sure
  // that text is far enough in for the subtraction.
  EXPECT_EQ(field.substr(text - 2, 2), "\r\n");
  EXPECT_EQ(field.find_first_not_of('\0', text), std::string::npos);  // NULs fill the rest
  EXPECT_EQ(Int32At(b, 81), 0);
}

TEST(StorageLayout, OneStreamHasItsIndexAt81AndItsBodyAt106) {
  TsdStorage st;
  const Bytes body = test::RandomBytes(10, 1);
  Write(st, "a", body);
  const Bytes b = Saved(st);
  // Count at 81..85, then the only entry with 20 bytes and a one-letter name at 85..106, then the
  // body of 10 bytes: 116 in all. The body follows the index with no padding.
  ASSERT_EQ(b.size(), 116u);
  EXPECT_EQ(Int64At(b, 6), 81);
  EXPECT_EQ(Int32At(b, 81), 1);
  EXPECT_EQ(Int64At(b, 85), 106);  // 73 + IndexSize (12 + 21)
  EXPECT_EQ(Int64At(b, 93), 10);
  EXPECT_EQ(Int32At(b, 101), 1);
  EXPECT_EQ(b[105], 'a');
  EXPECT_EQ(Bytes(b.begin() + 106, b.end()), body);
}

TEST(StorageLayout, FirstBodyOfAPrivateWorkingStreamLandsAt524) {
  SpilledStorage sp;
  Write(sp.st, "first", test::RandomBytes(10, 2));
  const Bytes b = sp.Working();
  // The index needs only 14..43 here (4 for the count, 25 for the entry), but bodies begin at 524
  // and leave it room to grow. The file ends with the body: 524 + 10 = 534.
  ASSERT_EQ(b.size(), 534u);
  EXPECT_EQ(Int64At(b, 6), 14);
  const auto index = ParseIndex(b);
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].name, "first");
  EXPECT_EQ(index[0].start, 524);  // IndexSize 12 + 512, whatever the name
  EXPECT_EQ(index[0].size, 10);
  EXPECT_EQ(Bytes(b.begin() + 524, b.end()), test::RandomBytes(10, 2));
}

TEST(StorageLayout, NewWorkingFileIsHeaderAndEmptyIndexAndChangesSwitchTheIndex) {
  test::TempDir dir;
  const std::string name = dir.file("w.stor");
  {
    TsdStorage st;
    st.WorkOnFile(name);
    // The file is read while the storage still works on it, so creating the container must have
    // reached the disk by the time WorkOnFile returns. The 18 bytes are the header, with its index
    // offset of 14, and a count of 0.
    const Bytes b = test::ReadFileBytes(name);
    const Bytes expected = {'S', 'T', 'O', 'R', 1, 1, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(b, expected);
    Write(st, "first", test::RandomBytes(10, 2));
  }
  // The body goes into free space, the new index after it, and the header is switched to it.
  Bytes b = test::ReadFileBytes(name);
  // The body takes 18..28, and the index after it takes 4 + 20 + 5 = 29 bytes, so the file ends at
  // 57. The old empty index at 14..18 is no longer referred to but stays where it is.
  ASSERT_EQ(b.size(), 57u);
  EXPECT_EQ(Int64At(b, 6), 28);
  auto index = ParseIndex(b);
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].name, "first");
  EXPECT_EQ(index[0].start, 18);
  EXPECT_EQ(Bytes(b.begin() + 18, b.begin() + 28), test::RandomBytes(10, 2));

  // A rewrite, even a shorter one, never goes over the body the index on disk refers to; the room
  // given up is used again once a later switch is on disk.
  TsdStorage st;
  st.WorkOnFile(name);
  Write(st, "first", test::RandomBytes(5, 3));
  Bytes c = test::ReadFileBytes(name);
  ExpectOldRegionsKept(b, c, "shorter rewrite");
  index = ParseIndex(c);
  ASSERT_EQ(index.size(), 1u);
  // Five bytes would fit into 18..28, but the index on disk still refers to that range. The new
  // body goes to 57..62 and its index to 62..91, which is why the next stream starts at 91.
  EXPECT_EQ(index[0].start, 57);
  Write(st, "second", test::RandomBytes(10, 4));
  const Bytes d = test::ReadFileBytes(name);
  ExpectOldRegionsKept(c, d, "second stream");
  EXPECT_EQ(ParseIndex(d)[1].start, 91);  // what the last switch gave up is not on the disk yet
  Write(st, "third", test::RandomBytes(10, 5));
  const Bytes e = test::ReadFileBytes(name);
  ExpectOldRegionsKept(d, e, "third stream");
  EXPECT_EQ(ParseIndex(e)[2].start, 14);  // given up two switches ago: free
  st.StreamDelete("third");
  st.StreamDelete("second");
  st.StreamDelete("first");
  // Lets go of the file before a second storage opens it. All entries were deleted one by one
  // before, so the reopened container has to show a count of 0 rather than any earlier index.
  st.Clear();
  TsdStorage r;
  r.LoadFromFile(name);
  EXPECT_EQ(r.GetStreamCount(), 0);
}

// python3 reads a saved file with its own struct parser: offsets, sizes and body checksums.
TEST(StorageLayout, OutsideReaderAgreesWithSavedFiles) {
  if (std::system("python3 -c 'import struct, zlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  test::TempDir dir;
  const std::string compact = dir.file("c.stor");
  const std::string working = dir.file("w.stor");
  std::map<std::string, Bytes> model;
  {
    TsdStorage st;
    st.WorkOnFile(working);
    std::mt19937 rnd(5);
    // Names with k divisible by 3 get a non-ASCII letter, so the outside reader also proves that
    // name lengths count bytes of UTF-8, not characters. Since 7 % 3 is 1, "Stream 7.xml" is one
    // of the names and can be deleted below.
    for (int k = 0; k < 40; ++k) {
      const std::string name = "Stream " + std::to_string(k) + (k % 3 ? ".xml" : " \xC3\xA4.bin");
      model[name] = test::RandomBytes(rnd() % 70000, static_cast<uint32_t>(k + 1));
      Write(st, name, model[name]);
    }
    // The delete leaves the working file with unused room among its bodies, while the compact save
    // closes it up. The script has to read both correctly.
    st.StreamDelete("Stream 7.xml");
    model.erase("Stream 7.xml");
    st.SaveToFile(compact);
  }
  // Prints one line for each entry, name|start|size|crc32, and a last line that begins with END
  // and carries the index offset, the end of the index and the file size. Every line has four
  // fields, which the loop below relies on; none of the names contains a bar.
  const char* script =
      "import struct,sys,zlib\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "assert d[:4]==b'STOR' and d[4]==1\n"
      "off,=struct.unpack_from('<q',d,6)\n"
      "n,=struct.unpack_from('<i',d,off);p=off+4\n"
      "for i in range(n):\n"
      "  s,z,l=struct.unpack_from('<qqi',d,p);p+=20\n"
      "  nm=d[p:p+l].decode('utf-8');p+=l\n"
      "  assert s+z<=len(d)\n"
      "  print('%s|%d|%d|%d'%(nm,s,z,zlib.crc32(d[s:s+z])))\n"
      "print('END|%d|%d|%d'%(off,p,len(d)))\n";
  const std::string scriptFile = dir.file("judge.py");
  test::WriteFileBytes(scriptFile, Bytes(script, script + std::strlen(script)));
  for (const std::string& file : {compact, working}) {
    FILE* pipe = ::popen(("python3 " + scriptFile + " " + file).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    // A failed assertion in the script ends python3 with a nonzero status, so this line is what
    // reports a bad magic, version or body range.
    ASSERT_EQ(::pclose(pipe), 0) << out;
    std::istringstream lines(out);
    std::map<std::string, Bytes> seen;
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> f;
      std::stringstream ls(line);
      for (std::string part; std::getline(ls, part, '|');) f.push_back(part);
      ASSERT_EQ(f.size(), 4u) << line;
      // END is told apart by its first field, which no stream name here can equal. Only the
      // compact file has a fixed index offset; in the working file the index moves with each
      // change.
      if (f[0] == "END") {
        if (file == compact) {
          EXPECT_EQ(std::stoll(f[1]), 81);
        }
        continue;
      }
      ASSERT_TRUE(model.count(f[0])) << f[0];
      const Bytes& body = model[f[0]];
      EXPECT_EQ(std::stoll(f[2]), static_cast<int64_t>(body.size()));
      EXPECT_EQ(std::stoul(f[3]), crc32(0, body.data(), static_cast<uInt>(body.size()))) << f[0];
      seen[f[0]] = body;
    }
    // The loop above only shows that each printed entry is right. Comparing the counts also
    // catches an entry that the file no longer lists.
    EXPECT_EQ(seen.size(), model.size()) << file;
  }
  // Back-to-back bodies: the first right after the index, each following the one before.
  const auto index = ParseIndex(test::ReadFileBytes(compact));
  // Rebuilds the layout rule by hand: 12 plus 20 and the name length for each entry, then 73 on
  // top for the first body. With no entries this gives 85, the end of an empty compact file.
  int64_t indexSize = 12;
  for (const auto& e : index) indexSize += 20 + static_cast<int64_t>(e.name.size());
  int64_t start = 73 + indexSize;
  for (const auto& e : index) {
    EXPECT_EQ(e.start, start) << e.name;
    start += e.size;
  }
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(compact)), start);
}

// --- names ---

TEST(StorageNames, LookupIgnoresCaseAndAnEntryKeepsItsStoredName) {
  TsdStorage st;
  Write(st, "Page", test::RandomBytes(30, 1));
  Write(st, "\xC3\x84pfel", test::RandomBytes(5, 2));  // "Äpfel"
  // Case is ignored beyond ASCII too, but the whole name has to match: "Pag" is not found although
  // "Page" is there.
  EXPECT_TRUE(st.StreamExists("page"));
  EXPECT_TRUE(st.StreamExists("\xC3\xA4PFEL"));  // "äPFEL"
  EXPECT_FALSE(st.StreamExists("Pag"));
  Write(st, "PAGE", test::RandomBytes(20, 3));
  EXPECT_EQ(st.GetStreamCount(), 2);
  EXPECT_EQ(st.GetStreamNames(0), "Page");
  EXPECT_EQ(Read(st, "pAgE"), test::RandomBytes(20, 3));
  // An index out of range on either side gives an empty name and no error. An entry may really
  // have an empty name, so the result alone does not tell the two apart.
  EXPECT_EQ(st.GetStreamNames(-1), "");
  EXPECT_EQ(st.GetStreamNames(2), "");
  EXPECT_EQ(ErrorOf([&] { Read(st, "missing"); }), "Stream \"missing\" not found in the storage");
  // Deleting or renaming a name that is not there does nothing and throws nothing, unlike reading
  // it.
  st.StreamDelete("nothing");
  st.StreamRename("nothing", "x");
  EXPECT_EQ(st.GetStreamCount(), 2);
  st.StreamRename("PAGE", "Seite");
  EXPECT_EQ(st.GetStreamNames(0), "Seite");
  EXPECT_EQ(Read(st, "seite"), test::RandomBytes(20, 3));
}

TEST(StorageNames, RewrittenExternalEntryTakesTheNameAsGiven) {
  test::TempDir dir;
  const std::string file = dir.file("a.stor");
  {
    TsdStorage st;
    Write(st, "Page", test::RandomBytes(30, 1));
    st.SaveToFile(file);
  }
  TsdStorage st;
  st.LoadFromFile(file);
  EXPECT_EQ(st.GetFileName(), file);
  // The entry's body still lies in the file that is only read, so the write makes a private entry
  // in its place, and that one carries the name as given. An entry that is already private would
  // have kept "Page".
  Write(st, "PAGE", test::RandomBytes(7, 9));
  EXPECT_EQ(st.GetStreamNames(0), "PAGE");
  EXPECT_EQ(Read(st, "page"), test::RandomBytes(7, 9));
  EXPECT_EQ(ParseIndex(test::ReadFileBytes(file))[0].name, "Page");  // the file is only read
}

// Lookups against a plain model of the index: the first entry in index order whose name equals the
// asked one ignoring case. Renames may give two entries one name (nothing checks them), deletes
// shift the later entries; the storage's name map must follow all of it.
class StorageNameMap : public ::testing::TestWithParam<int> {};

TEST_P(StorageNameMap, LookupsFollowWritesRenamesAndDeletes) {
  const bool direct = GetParam() == 1;
  test::TempDir dir;
  const std::string file = dir.file("names.stor");
  auto st = std::make_unique<TsdStorage>();
  if (direct) st->WorkOnFile(file);
  // A small pool in which several names differ only by case, so the steps keep hitting the same
  // entries. Which names count as equal is not written down here; first asks rtl::AnsiSameText.
  const std::vector<std::string> pool = {
      "a", "A", "b", "B", "\xC3\x84pfel", "\xC3\xA4PFEL", "\xE2\x84\xAA", "k", "\xCE\xA3x", "\xCF\x83X", "c"};
  std::vector<std::pair<std::string, Bytes>> model;
  // The slow but plain answer the storage's lookup must match. With entries "a" and "b", renaming
  // "b" to "A" makes both lookups end at entry 0; deleting "a" then brings the second entry
  // forward, and its body must show up under either spelling.
  auto first = [&](const std::string& name) {
    for (size_t k = 0; k < model.size(); ++k) {
      if (rtl::AnsiSameText(model[k].first, name)) return static_cast<int>(k);
    }
    return -1;
  };
  // Compares stored names exactly and in order, then asks for every name of the pool, present or
  // not. The assertions return from this lambda only, so a mismatch does not by itself end the
  // loop that calls it.
  auto check = [&](TsdStorage& s, const std::string& what) {
    ASSERT_EQ(s.GetStreamCount(), static_cast<int32_t>(model.size())) << what;
    for (size_t k = 0; k < model.size(); ++k)
      ASSERT_EQ(s.GetStreamNames(static_cast<int32_t>(k)), model[k].first);
    for (const std::string& name : pool) {
      const int k = first(name);
      ASSERT_EQ(s.StreamExists(name), k >= 0) << what << ": " << name;
      if (k >= 0) {
        ASSERT_EQ(Read(s, name), model[static_cast<size_t>(k)].second) << what << ": " << name;
      }
    }
  };
  std::mt19937 rnd(77);
  for (int step = 0; step < 300; ++step) {
    const std::string name = pool[rnd() % pool.size()];
    const std::string what = "step " + std::to_string(step);
    const int k = first(name);
    const int op = static_cast<int>(rnd() % 10);
    // A name that is not there is written whatever op says, so the delete and rename branches
    // always have a valid k to use on the model.
    if (op < 4 || k < 0) {
      const Bytes body = test::RandomBytes(rnd() % 40, rnd());
      Write(*st, name, body);
      if (k < 0) {
        model.emplace_back(name, body);
      } else {
        model[static_cast<size_t>(k)].second = body;  // the entry keeps its stored name
      }
    } else if (op < 7) {
      st->StreamDelete(name);
      // Erasing shifts the later entries down by one, just as the index does; a map from names to
      // positions has to follow that.
      model.erase(model.begin() + k);
    } else {
      const std::string to = pool[rnd() % pool.size()];
      st->StreamRename(name, to);
      // The target may already belong to another entry, or to this one. Nothing is merged: the
      // count stays the same, and lookups go to whichever entry comes first.
      model[static_cast<size_t>(k)].first = to;
    }
    check(*st, what);
  }
  // A file with twice the same name reads back the same way.
  if (direct) {
    // The first storage has to let go of the file before another one works on it.
    st.reset();
    TsdStorage again;
    again.WorkOnFile(file);
    check(again, "reopened");
  } else {
    TMemoryStream saved;
    st->SaveToStream(saved);
    TsdStorage again;
    again.LoadCopyFromStream(saved);
    check(again, "reloaded");
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, StorageNameMap, ::testing::Values(0, 1));

// A batch is the same as its writes one by one: new names appended in order, the last of two
// writes of one name wins, an existing entry keeps its stored name, an external one is taken in.
class StorageBatch : public ::testing::TestWithParam<int> {};

TEST_P(StorageBatch, StoresWhatSingleWritesWould) {
  const int mode = GetParam();  // 0 memory, 1 spilled, 2 on a file, 3 over a file
  test::TempDir dir;
  TmpDirOverride tmp(dir.path().string());
  const std::string file = dir.file("batch.stor");
  {
    TsdStorage seed;
    Write(seed, "Keep", test::RandomBytes(300, 1));
    Write(seed, "Shorter", test::RandomBytes(500, 2));
    Write(seed, "Longer", test::RandomBytes(50, 3));
    seed.SaveToFile(file);
  }
  TsdStorage batchStorage;
  TsdStorage singleStorage;
  for (TsdStorage* st : {&batchStorage, &singleStorage}) {
    // Enough to spill: bodies start at 524, so "Keep" ends at 824, and "Shorter" with its 500
    // bytes ends at 1324, past the limit of 1000.
    if (mode == 1) st->SetMemoryCache(1000);
    if (mode == 2) st->WorkOnFile(st == &batchStorage ? file : dir.file("single.stor"));
    if (mode == 3) st->LoadFromFile(file);
    if (mode != 2 && mode != 3) {
      Write(*st, "Keep", test::RandomBytes(300, 1));
      Write(*st, "Shorter", test::RandomBytes(500, 2));
      Write(*st, "Longer", test::RandomBytes(50, 3));
    }
  }
  if (mode == 2) {
    // The second storage was started on a new, empty container. Copying the seeded file over it
    // and opening it again makes the storage read the copied index, so both storages begin with
    // the same three streams.
    fs::copy_file(file, dir.file("single.stor"), fs::copy_options::overwrite_existing);
    singleStorage.WorkOnFile(dir.file("single.stor"));
  }
  // The writes cover a shorter and a longer body for existing names spelled in another case, one
  // new name twice, and an empty body. "New1" keeps its spelling from the first write but must end
  // with the 10 bytes of the second. Three seeded streams and three new ones make the six expected
  // below.
  const std::vector<std::pair<std::string, Bytes>> writes = {
      {"SHORTER", test::RandomBytes(100, 4)},
      {"longer", test::RandomBytes(5000, 5)},
      {"New1", test::RandomBytes(70000, 6)},
      {"new1", test::RandomBytes(10, 7)},
      {"Empty", {}},
      {"New2", test::RandomBytes(1, 8)},
  };
  std::vector<TMemoryStream> bodies;
  // The batch keeps pointers into this vector. Without the room set aside first, a later push_back
  // could move the streams and leave those pointers dangling.
  bodies.reserve(writes.size());
  std::vector<std::pair<std::string, TStream*>> batch;
  for (const auto& [name, body] : writes) {
    bodies.push_back(StreamOf(body));
    bodies.back().SetPosition(3);  // taken from the start whatever the position
    batch.emplace_back(name, &bodies.back());
  }
  const Bytes before = mode == 2 ? test::ReadFileBytes(file) : Bytes{};
  batchStorage.StreamWriteBatch(batch);
  // An empty batch is allowed and must change nothing.
  batchStorage.StreamWriteBatch({});
  for (const auto& [name, body] : writes) Write(singleStorage, name, body);
  // A batch over a file keeps the same promise as a single write: whatever the index on disk
  // referred to before is still there afterwards.
  if (mode == 2) ExpectOldRegionsKept(before, test::ReadFileBytes(file), "batch");

  ASSERT_EQ(batchStorage.GetStreamCount(), 6);
  ASSERT_EQ(singleStorage.GetStreamCount(), 6);
  for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(batchStorage.GetStreamNames(k), singleStorage.GetStreamNames(k));
  EXPECT_EQ(batchStorage.GetStreamNames(1), mode == 3 ? "SHORTER" : "Shorter");
  for (const char* name : {"Keep", "Shorter", "Longer", "New1", "Empty", "New2"})
    EXPECT_EQ(Read(batchStorage, name), Read(singleStorage, name)) << name;
  EXPECT_EQ(Read(batchStorage, "new1"), test::RandomBytes(10, 7));
  // Equal compact bytes mean equal names, order, offsets and bodies at once, although the two
  // working layouts may differ.
  EXPECT_EQ(Saved(batchStorage), Saved(singleStorage));
  if (mode == 2) {
    TsdStorage reopened;
    reopened.LoadFromFile(file);
    EXPECT_EQ(Saved(reopened), Saved(singleStorage));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, StorageBatch, ::testing::Values(0, 1, 2, 3));

TEST(StorageNames, UniqueNamesAndTheTmpPrefix) {
  TsdStorage st;
  for (int k = 0; k < 20; ++k) {
    const std::string name = st.GetUniqueStreamName(".png");
    // "TMP", seven digits and the extension as given: 3 + 7 + 4 = 14. The first character after
    // the prefix that is no digit therefore stands at 10.
    ASSERT_EQ(name.size(), 14u);
    EXPECT_EQ(name.substr(0, 3), "TMP");
    EXPECT_EQ(name.find_first_not_of("0123456789", 3), 10u);
    EXPECT_EQ(name.substr(10), ".png");
    EXPECT_FALSE(st.StreamExists(name));
    // Stored right away, so the next call has a growing set of taken names to stay clear of.
    Write(st, name, {1});
  }
  struct Case {
    const char* name;
    bool unique;
  } cases[] = {{"TMP1234567.png", true},  {"TMP", true},        {"TMPanything", true},
               {"tmp1234567.png", false}, {"TM", false},        {"", false},
               {"xTMP", false},           {"Tmp0000000", false}};
  // Only the prefix counts, and it is case-sensitive, unlike stream lookup: "TMP" alone is enough,
  // while "Tmp0000000" is not accepted.
  for (const auto& c : cases) EXPECT_EQ(st.StreamIsUnique(c.name), c.unique) << c.name;
}

// --- placing bodies in the working layout ---

TEST(StorageWorking, RewritesKeepOrMoveBodiesAndDeletingTheLastShrinks) {
  SpilledStorage sp;
  TsdStorage& st = sp.st;
  auto size = [&] { return sp.Working().size(); };
  // Gives -1 for a name not in the index, a start no entry here can have, so a lost entry shows up
  // as a failed comparison.
  auto startOf = [&](const std::string& name) {
    for (const auto& e : ParseIndex(sp.Working())) {
      if (e.name == name) return e.start;
    }
    return int64_t{-1};
  };
  Write(st, "a", test::RandomBytes(100, 1));
  Write(st, "b", test::RandomBytes(100, 2));
  Write(st, "c", test::RandomBytes(100, 3));
  EXPECT_EQ(startOf("a"), 524);
  EXPECT_EQ(startOf("b"), 624);
  EXPECT_EQ(startOf("c"), 724);
  st.StreamDelete("b");  // leaves a gap 624..724
  // "c" at 724..824 is still the last body, so the gap in front of it does not shorten the file.
  EXPECT_EQ(size(), 824u);

  Write(st, "a", test::RandomBytes(50, 4));  // shorter: same start
  EXPECT_EQ(startOf("a"), 524);
  // The gap runs from the end of the 50-byte body, 524 + 50 = 574, to "c" at 724. That is exactly
  // 150 bytes, so a gap that fits without a byte to spare counts as fitting.
  Write(st, "a", test::RandomBytes(150, 5));  // longer: the first gap that fits, 574..724
  EXPECT_EQ(startOf("a"), 574);
  Write(st, "a", test::RandomBytes(200, 6));  // no gap fits: after the last body
  EXPECT_EQ(startOf("a"), 824);
  // The room before the first body (524..724 now) is kept for the index, never used as a gap.
  Write(st, "d", test::RandomBytes(100, 7));
  EXPECT_EQ(startOf("d"), 1024);
  EXPECT_EQ(Read(st, "a"), test::RandomBytes(200, 6));
  EXPECT_EQ(Read(st, "c"), test::RandomBytes(100, 3));
  EXPECT_EQ(Read(st, "d"), test::RandomBytes(100, 7));

  // Bodies are now "c" at 724..824, "a" at 824..1024 and "d" at 1024..1124. Without "d" the data
  // ends at 1024, and it still does once "c" goes, because "a" lies behind it.
  st.StreamDelete("d");  // the last body: the file ends with the remaining data
  EXPECT_EQ(size(), 1024u);
  st.StreamDelete("c");  // not the last: nothing shrinks
  EXPECT_EQ(size(), 1024u);
  st.StreamDelete("a");
  EXPECT_EQ(size(), 18u);  // header and an empty index
  EXPECT_EQ(Int32At(sp.Working(), 14), 0);
}

TEST(StorageWorking, GrowingIndexMovesTheBodiesItRunsInto) {
  SpilledStorage sp;
  TsdStorage& st = sp.st;
  std::map<std::string, Bytes> model;
  Write(st, "empty", {});  // an empty body takes no room and must not stall the moving
  model["empty"] = {};
  // The names are 34 or 35 bytes long, so an entry takes 54 or 55. After "empty" the index ends at
  // 14 + 4 + 25 = 43; nine more entries bring it to 43 + 9 * 54 = 529, past the first body at 524.
  // From there on, writes have to make room by moving bodies.
  for (int k = 0; k < 60; ++k) {
    const std::string name = "a rather long stream name number " + std::to_string(k);
    model[name] = test::RandomBytes(static_cast<size_t>(k * 7 + 1), static_cast<uint32_t>(k + 1));
    Write(st, name, model[name]);
  }
  const Bytes b = sp.Working();
  const auto index = ParseIndex(b);
  const size_t indexEnd = index.back().entryPos + 20 + index.back().name.size();
  EXPECT_GT(indexEnd, 524u);
  for (const auto& e : index) {
    // An empty body has no bytes the index could overwrite, so its start is free to lie anywhere.
    if (e.size > 0) {
      EXPECT_GE(e.start, static_cast<int64_t>(indexEnd)) << e.name;
    }
  }
  ASSERT_EQ(st.GetStreamCount(), static_cast<int32_t>(model.size()));
  for (const auto& [name, body] : model) EXPECT_EQ(Read(st, name), body) << name;
}

// --- modes ---

TEST(StorageModes, MissingFilesGiveAnEmptyStorageOrANewContainer) {
  test::TempDir dir;
  TsdStorage st;
  Write(st, "x", {1, 2});
  // A load from a path with no file is no error: it drops what was there and leaves an empty
  // storage with no file name. Only WorkOnFile creates the file.
  st.LoadFromFile(dir.file("none.stor"));
  EXPECT_EQ(st.GetStreamCount(), 0);
  EXPECT_EQ(st.GetFileName(), "");
  Write(st, "x", {1, 2});
  st.LoadCopyFromFile(dir.file("none.stor"));
  EXPECT_EQ(st.GetStreamCount(), 0);
  EXPECT_FALSE(fs::exists(dir.file("none.stor")));
  st.WorkOnFile(dir.file("none.stor"));
  EXPECT_EQ(fs::file_size(dir.file("none.stor")), 18u);
  EXPECT_EQ(st.GetFileName(), dir.file("none.stor"));
  st.Clear();
  EXPECT_EQ(st.GetFileName(), "");
  EXPECT_TRUE(fs::exists(dir.file("none.stor")));  // only private files are deleted
}

// A random mix of writes, rewrites, deletes and renames against a model, in every mode; at the end
// the storage is saved, reloaded every way and compared again.
class StorageRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(StorageRoundTrip, RandomStreamsSurviveEveryMode) {
  const int mode = GetParam();  // 0 memory, 1 spilled, 2 on a file, 3 over a file, 4 copy of a file
  test::TempDir dir;
  TmpDirOverride tmp(dir.path().string());
  const std::string base = dir.file("base.stor");
  std::map<std::string, Bytes> model;
  std::mt19937 rnd(static_cast<uint32_t>(100 + mode));
  // 61439, 61440 and 61441 lie on both sides of one boundary, and 122881 is one past its double,
  // so copying in blocks is tried with short, exact and overrunning lengths, besides empty and
  // tiny bodies.
  const size_t sizes[] = {0, 1, 61439, 61440, 61441, 122881, 3, 1000, 20000};
  auto randomBody = [&] {
    const size_t n = rnd() % 2 ? sizes[rnd() % std::size(sizes)] : rnd() % 5000;
    return test::RandomBytes(n, rnd());
  };
  {
    TsdStorage seed;
    for (int k = 0; k < 8; ++k) {
      const std::string name = "Seed" + std::to_string(k);
      model[name] = randomBody();
      Write(seed, name, model[name]);
    }
    seed.SaveToFile(base);
  }
  // Modes 0 and 1 never open the seeded file and start with no streams, so the model has to start
  // empty as well.
  if (mode < 2) model.clear();

  auto st = std::make_unique<TsdStorage>();
  if (mode == 1) st->SetMemoryCache(4096);
  if (mode == 2) st->WorkOnFile(base);
  if (mode == 3) st->LoadFromFile(base);
  if (mode == 4) st->LoadCopyFromFile(base);

  // Compares count and bodies by name but not the order of entries, since the model is a sorted
  // map.
  auto check = [&](TsdStorage& s) {
    ASSERT_EQ(s.GetStreamCount(), static_cast<int32_t>(model.size()));
    for (const auto& [name, body] : model) ASSERT_EQ(Read(s, name), body) << name;
  };
  Bytes before;
  for (int step = 0; step < 150; ++step) {
    if (mode == 2) before = test::ReadFileBytes(base);
    const std::string name = "S" + std::to_string(rnd() % 25);
    const int op = static_cast<int>(rnd() % 10);
    // An empty model always leads to a write. The other branches take rnd() modulo the model's
    // size, which must not be 0.
    if (op < 6 || model.empty()) {
      model[name] = randomBody();
      Write(*st, name, model[name]);
    } else if (op < 8) {
      const auto it = std::next(model.begin(), static_cast<long>(rnd() % model.size()));
      st->StreamDelete(it->first);
      model.erase(it);
    } else {
      const auto it = std::next(model.begin(), static_cast<long>(rnd() % model.size()));
      // The step number makes each new name unused, so a rename here never produces two entries
      // with one name and a map is enough as the model. StorageNameMap covers the double names.
      const std::string to = "R" + std::to_string(step);
      st->StreamRename(it->first, to);
      // Inserting into a std::map leaves iterators valid, so the old entry can still be read here
      // and erased after it.
      model[to] = it->second;
      model.erase(it);
    }
    if (mode == 2) ExpectOldRegionsKept(before, test::ReadFileBytes(base), "step " + std::to_string(step));
    if (step % 25 == 0) check(*st);
  }
  check(*st);
  if (mode == 1) {
    EXPECT_EQ(TempFilesIn(dir.path()).size(), 1u);
  }

  // Saved compactly and read back through every way of loading.
  const std::string saved = dir.file("saved.stor");
  st->SaveToFile(saved);
  {
    TsdStorage r;
    r.LoadFromFile(saved);
    check(r);
    // The same object is loaded again and again without a Clear, so each way of loading also has
    // to replace what the one before left.
    r.LoadCopyFromFile(saved);
    check(r);
    TFileStream in(saved, rtl::fmOpenRead);
    r.LoadCopyFromStream(in);
    check(r);
  }
  if (mode == 2) {  // the file worked on is a container in its own right
    st.reset();
    TsdStorage r;
    r.LoadFromFile(base);
    check(r);
    r.WorkOnFile(base);
    check(r);
  }
  // Destroying the storage must delete its temporary file; in mode 2 it is already gone and this
  // does nothing.
  st.reset();
  EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, StorageRoundTrip, ::testing::Values(0, 1, 2, 3, 4));

TEST(StorageModes, AutoSaveAndFileNameSwitchBetweenReadingAndWorking) {
  test::TempDir dir;
  const std::string file = dir.file("doc.stor");
  {
    TsdStorage st;
    Write(st, "one", {1});
    st.SaveToFile(file);
  }
  const Bytes original = test::ReadFileBytes(file);
  TsdStorage st;
  st.SetFileName(file);  // AutoSave off: the file is only read
  EXPECT_EQ(st.GetFileName(), file);
  // With AutoSave off the change stays in the storage's private part, and the file keeps its
  // bytes.
  Write(st, "two", {2});
  EXPECT_EQ(test::ReadFileBytes(file), original);

  st.SetAutoSave(true);  // reopened, now working on it; the private change is gone
  EXPECT_TRUE(st.GetAutoSave());
  EXPECT_EQ(st.GetStreamCount(), 1);
  Write(st, "three", {3, 3});
  EXPECT_NE(test::ReadFileBytes(file), original);
  // Turning AutoSave off reopens the same file for reading. "three" went into the file while it
  // was on, so it is still there beside "one": two streams.
  st.SetAutoSave(false);
  EXPECT_EQ(st.GetStreamCount(), 2);
  EXPECT_EQ(Read(st, "three"), (Bytes{3, 3}));
  EXPECT_EQ(st.GetFileName(), file);

  const std::string other = dir.file("other.stor");
  st.SetAutoSave(true);
  st.SetFileName(other);  // a new name with AutoSave: a new container
  EXPECT_EQ(st.GetStreamCount(), 0);
  EXPECT_EQ(fs::file_size(other), 18u);
}

TEST(StorageModes, SavingOntoTheFileWorkedOnWritesNothing) {
  test::TempDir dir;
  const std::string file = dir.file("w.stor");
  TsdStorage st;
  st.WorkOnFile(file);
  Write(st, "a", test::RandomBytes(100, 1));
  const Bytes before = test::ReadFileBytes(file);
  fs::create_symlink(file, dir.file("link.stor"));
  // The same file under three names: its own path, one with a "/./" in it, and a symbolic link.
  // Comparing path strings would miss the last two, and saving would replace the working layout by
  // a compact one.
  for (const std::string& target : {file, dir.path().string() + "/./w.stor", dir.file("link.stor")}) {
    st.SaveToFile(target);
    EXPECT_EQ(test::ReadFileBytes(file), before) << target;  // still the working layout
  }
  st.SaveToFile(dir.file("copy.stor"));
  // A real save has its index at 81. The file worked on has it at 118, after the body at 18..118,
  // so the two layouts cannot be mistaken for each other.
  EXPECT_EQ(Int64At(test::ReadFileBytes(dir.file("copy.stor")), 6), 81);
}

TEST(StorageModes, SavingOntoTheFileReadTakesItsBodiesInFirst) {
  test::TempDir dir;
  const std::string file = dir.file("r.stor");
  {
    TsdStorage st;
    Write(st, "a", test::RandomBytes(70000, 1));
    Write(st, "b", test::RandomBytes(5, 2));
    st.SaveToFile(file);
  }
  TsdStorage st;
  st.LoadFromFile(file);
  Write(st, "c", test::RandomBytes(300, 3));
  // The unchanged bodies "a" and "b" still lie in the file about to be replaced. They have to be
  // taken over before that, or the later reads from st would find nothing behind their entries.
  st.SaveToFile(file);
  EXPECT_EQ(st.GetFileName(), "");                        // the file read is forgotten
  EXPECT_EQ(Read(st, "a"), test::RandomBytes(70000, 1));  // now held privately
  EXPECT_EQ(Read(st, "c"), test::RandomBytes(300, 3));
  TsdStorage r;
  r.LoadFromFile(file);
  ASSERT_EQ(r.GetStreamCount(), 3);
  EXPECT_EQ(Read(r, "a"), test::RandomBytes(70000, 1));
  EXPECT_EQ(Read(r, "b"), test::RandomBytes(5, 2));
  EXPECT_EQ(Read(r, "c"), test::RandomBytes(300, 3));
  // Only the target may remain in the folder; a temporary file beside it would show up here.
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path().filename(), "r.stor");
}

TEST(StorageModes, FailedSaveLeavesTheOldFileIntact) {
  test::TempDir dir;
  const std::string source = dir.file("src.stor");
  const std::string target = dir.file("dst.stor");
  {
    TsdStorage st;
    Write(st, "a", test::RandomBytes(50000, 1));
    st.SaveToFile(source);
    Write(st, "old", {9});
    st.SaveToFile(target);
  }
  const Bytes old = test::ReadFileBytes(target);
  TsdStorage st;
  st.LoadFromFile(source);
  // The storage has read its index already, and 1000 bytes leave that index (81..106) whole. Only
  // the body, 106..50106, is cut off, so the failure comes in the middle of the save and not at
  // the load.
  fs::resize_file(source, 1000);  // the body the save needs is gone
  EXPECT_THROW(st.SaveToFile(target), EVistrelError);
  EXPECT_EQ(test::ReadFileBytes(target), old);
  size_t files = 0;
  // Adds one for each regular file; the two expected are the source and the target.
  for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);               // no temporary file left behind
  EXPECT_EQ(st.GetStreamCount(), 1);  // and the storage goes on
}

// --- the private working stream and its temporary file ---

TEST(StorageSpill, WorkingStreamPastTheMemoryCacheMovesIntoATmpFile) {
  test::TempDir dir;
  TmpDirOverride tmp(dir.path().string());
  auto st = std::make_unique<TsdStorage>();
  EXPECT_EQ(st->GetMemoryCache(), 10485760);
  // One stream at 524: a working stream of exactly 10485760 bytes stays in memory.
  const Bytes big = test::RandomBytes(10485760 - 524, 3);
  Write(*st, "big", big);
  EXPECT_TRUE(TempFilesIn(dir.path()).empty());
  Write(*st, "one", {7});  // one byte more
  const auto temps = TempFilesIn(dir.path());
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_EQ(temps[0].substr(temps[0].size() - 4), ".tmp");
  EXPECT_EQ(fs::file_size(dir.path() / temps[0]), 10485761u);
  EXPECT_EQ(Read(*st, "big"), big);
  EXPECT_EQ(Read(*st, "one"), Bytes{7});
  // The temporary file stays an inner matter: the storage reports no file name for it.
  EXPECT_EQ(st->GetFileName(), "");
  st->Clear();
  EXPECT_TRUE(TempFilesIn(dir.path()).empty());

  st->SetMemoryCache(1000);
  Write(*st, "again", test::RandomBytes(2000, 4));
  EXPECT_EQ(TempFilesIn(dir.path()).size(), 1u);
  st.reset();
  EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

TEST(StorageSpill, CopyOfALargeFileGoesStraightIntoATmpFile) {
  test::TempDir dir;
  TmpDirOverride tmp(dir.path().string());
  const std::string file = dir.file("f.stor");
  {
    TsdStorage st;
    Write(st, "a", test::RandomBytes(5000, 1));
    st.SaveToFile(file);
  }
  TsdStorage st;
  // The saved file has 106 + 5000 = 5106 bytes, more than the 4000 allowed in memory, so the copy
  // needs a temporary file from the load on, before any change is made.
  st.SetMemoryCache(4000);
  st.LoadCopyFromFile(file);
  EXPECT_EQ(TempFilesIn(dir.path()).size(), 1u);
  EXPECT_EQ(Read(st, "a"), test::RandomBytes(5000, 1));
  st.Clear();
  EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

// A container of two streams, "a" larger than one copy buffer, saved; and the check that a storage
// holding it reads both and takes a third.
void SaveTwoStreams(TMemoryStream& saved) {
  // The saved container has 70427 bytes: the index ends at 73 + 12 + 21 + 21 = 127, and 70300
  // bytes of bodies follow. The spill tests measure their memory caches against that size.
  TsdStorage st;
  Write(st, "a", test::RandomBytes(70000, 5));
  Write(st, "b", test::RandomBytes(300, 6));
  st.SaveToStream(saved);
}
void ExpectTheTwoStreamsAndAThird(TsdStorage& st) {
  EXPECT_EQ(Read(st, "a"), test::RandomBytes(70000, 5));
  EXPECT_EQ(Read(st, "b"), test::RandomBytes(300, 6));
  // The third write shows that the loaded bytes serve as a working stream that can grow, not only
  // as something to read from.
  Write(st, "c", {1, 2, 3});
  EXPECT_EQ(Read(st, "c"), (Bytes{1, 2, 3}));
}

// Bytes handed over past the memory cache become the working file as they are, read where the
// handed stream stood (a stream position away from 0 included).
TEST(StorageSpill, HandedBytesPastTheMemoryCacheBecomeTheTmpFile) {
  test::TempDir dir;
  TmpDirOverride tmp(dir.path().string());
  TMemoryStream saved;
  SaveTwoStreams(saved);
  const Bytes archive = saved.Bytes();
  TsdStorage st;
  st.SetMemoryCache(4000);
  // Away from both ends on purpose: the whole content counts, so the file compared below must also
  // hold the 123 bytes before the position.
  saved.SetPosition(123);
  st.LoadFromMemoryStream(std::move(saved));
  // The storage takes the bytes over, and the stream handed in must be left empty, not merely in
  // some unspecified state.
  EXPECT_EQ(saved.GetSize(), 0);
  const auto temps = TempFilesIn(dir.path());
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_EQ(test::ReadFileBytes((dir.path() / temps[0]).string()), archive);
  ExpectTheTwoStreamsAndAThird(st);
  st.Clear();
  EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

// Bytes written in of a size known only at the end: in memory up to the cache, in the working
// file once past it (from the start where the caller foresees that), the same container either
// way; a writer that fails, or bytes that are no container, leave the storage empty.
TEST(StorageSpill, WrittenInBytesStayInMemoryOrGoIntoTheTmpFile) {
  test::TempDir dir;
  TmpDirOverride tmp(dir.path().string());
  TMemoryStream saved;
  SaveTwoStreams(saved);
  const Bytes archive = saved.Bytes();
  // Makes a writer that sends the archive in pieces of the given size, the last one cut to what
  // remains. The archive is captured by reference and has to outlive the writer; the piece size is
  // copied, as the parameter is gone once this returns.
  auto inPieces = [&](size_t piece) {
    return [&archive, piece](rtl::TStream& s) {
      for (size_t at = 0; at < archive.size(); at += piece)
        s.WriteBuffer(archive.data() + at, int64_t(std::min(piece, archive.size() - at)));
    };
  };
  struct TCase {
    int32_t Cache;
    int64_t Expected;
    size_t Piece;
    bool InFile;
  };
  // The archive's 70427 bytes fit the first cache. The second case fits too, but the caller
  // announces one byte more than the cache, so the file is used from the start. The last two
  // announce only 100 and cross the limit of 4000 while writing, one on the fifth piece of 1000,
  // the other with a single write.
  for (const TCase& c : {TCase{10485760, 0, 999, false}, TCase{10485760, 10485761, 4096, true},
                         TCase{4000, 100, 1000, true}, TCase{4000, 100, archive.size(), true}}) {
    TsdStorage st;
    st.SetMemoryCache(c.Cache);
    st.LoadCopyFromWriter(c.Expected, inPieces(c.Piece));
    const auto temps = TempFilesIn(dir.path());
    ASSERT_EQ(temps.size(), c.InFile ? 1u : 0u) << c.Cache << " " << c.Expected;
    if (c.InFile) {
      EXPECT_EQ(test::ReadFileBytes((dir.path() / temps[0]).string()), archive);
    }
    ExpectTheTwoStreamsAndAThird(st);
    st.Clear();
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
  }

  TsdStorage st;
  st.SetMemoryCache(4000);
  Write(st, "old", {9});
  EXPECT_THROW(st.LoadCopyFromWriter(0,
                                     [&](rtl::TStream& s) {
                                       // The whole archive is written before the throw, so a
                                       // temporary file is in use at that moment. The writer's own
                                       // exception must come through unchanged, the file must be
                                       // gone, and "old" must not come back.
                                       inPieces(5000)(s);
                                       throw rtl::EReadError("Stream read error");
                                     }),
               rtl::EReadError);
  EXPECT_EQ(st.GetStreamCount(), 0);
  EXPECT_TRUE(TempFilesIn(dir.path()).empty());
  // 6000 bytes hold the full index, but "a" claims 127..70127, so the container is refused after
  // the writing has ended normally. The cut is also past the cache of 4000, so there is a
  // temporary file to clean up here as well.
  const Bytes cut(archive.begin(), archive.begin() + 6000);
  EXPECT_THROW(
      st.LoadCopyFromWriter(0, [&](rtl::TStream& s) { s.WriteBuffer(cut.data(), int64_t(cut.size())); }),
      EStorageError);
  EXPECT_EQ(st.GetStreamCount(), 0);
  EXPECT_TRUE(TempFilesIn(dir.path()).empty());
  // The stream takes the writer's moves to where it stands, and no other.
  EXPECT_EQ(ErrorOf([&] {
              // SetPosition(0) before the first byte and the seek to the end after 100 bytes both
              // lead to where the stream already stands and are let through. Going back to 50 is a
              // real move and fails.
              st.LoadCopyFromWriter(0, [&](rtl::TStream& s) {
                s.SetPosition(0);
                s.WriteBuffer(archive.data(), 100);
                s.Seek(0, rtl::TSeekOrigin::soEnd);
                s.SetPosition(50);
              });
            }),
            "Stream write error");
  EXPECT_EQ(st.GetStreamCount(), 0);
}

TEST(StorageSpill, NoTemporaryFileEmptiesTheStorage) {
  test::TempDir dir;
  TsdStorage st;
  st.SetMemoryCache(1000);
  Write(st, "small", {1, 2, 3});
  // Set only after the first write, which needs no file: 524 + 3 bytes fit into 1000. The next
  // write has to spill, and the folder for the file does not exist.
  TmpDirOverride tmp(dir.file("missing-folder"));
  EXPECT_EQ(ErrorOf([&] { Write(st, "large", test::RandomBytes(5000, 1)); }),
            "Unable to create temporary file");
  // The failed write costs the storage its earlier stream as well; it does not fall back to the
  // state before the call.
  EXPECT_EQ(st.GetStreamCount(), 0);
  Write(st, "small", {1, 2, 3});  // and it is usable again
  EXPECT_EQ(Read(st, "small"), (Bytes{1, 2, 3}));
}

TEST(StorageSpill, MemoryCacheChangeKeepsTheIndexOfAFileWorkedOn) {
  test::TempDir dir;
  const std::string file = dir.file("w.stor");
  {
    TsdStorage st;
    st.WorkOnFile(file);  // no bodies yet: the data ends before the index does
    st.SetMemoryCache(100);
    EXPECT_EQ(st.GetMemoryCache(), 100);
  }
  // The count at 14..18 has to survive the change of the cache size. A file cut at 14, where the
  // data ends, would no longer have an index to load.
  EXPECT_EQ(fs::file_size(file), 18u);
  TsdStorage st;
  st.LoadFromFile(file);
  EXPECT_EQ(st.GetStreamCount(), 0);
}

// --- 64-bit positions ---

TEST(StorageLarge, BodiesBeyond4GiBKeepTheirPositions) {
  test::TempDir dir;
  const std::string file = dir.file("sparse.stor");
  // Cut down to 32 bits the position would be 40, which lies inside the index at 14..41.
  const int64_t far = (int64_t{1} << 32) + 40;  // past 2 and 4 GiB, so a 32-bit position wraps
  {
    // A working layout with one body far out; the hole between costs no disk space.
    Bytes head = {'S', 'T', 'O', 'R', 1, 1};
    // Header of 14, count of 4, one entry of 20 and its 3-byte name: 41 bytes, with the index
    // right after the header.
    head.resize(14 + 4 + 20 + 3);
    PutInt64At(head, 6, 14);
    PutInt32At(head, 14, 1);
    PutInt64At(head, 18, far);
    PutInt64At(head, 26, 8);
    PutInt32At(head, 34, 3);
    std::memcpy(head.data() + 38, "far", 3);
    TFileStream f(file, rtl::fmCreate);
    f.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    // Writing past the end of the file leaves a hole between, which file systems with sparse files
    // do not store.
    f.SetPosition(far);
    f.WriteString("12345678");
  }
  {
    TsdStorage st;
    st.LoadFromFile(file);
    EXPECT_EQ(Read(st, "far"), (Bytes{'1', '2', '3', '4', '5', '6', '7', '8'}));
    st.WorkOnFile(file);
    Write(st, "next", {'n'});
  }
  Bytes head(200);
  {
    TFileStream f(file, rtl::fmOpenRead);
    // The first 200 bytes are enough for ParseIndex, as it never looks at the bodies and the new
    // index lies in the hole near the start.
    f.ReadBuffer(head.data(), 200);
  }
  const auto index = ParseIndex(head);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].start, far);
  // Both the one-byte body and the new index fit into the hole, so the file does not grow: it
  // still ends with the eight bytes at far.
  EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(far + 8));
  TsdStorage st;
  st.LoadFromFile(file);
  EXPECT_EQ(Read(st, "next"), Bytes{'n'});
  TMemoryStream compact;
  st.SaveToStream(compact);
  // Only the data is saved, not the hole: the index ends at 73 + 12 + 23 + 24 = 132, and with 8 +
  // 1 body bytes that makes 141.
  EXPECT_LT(compact.GetSize(), 200);
}

// --- damaged files ---

Bytes GoodFile() {
  // The index ends at 199, and the bodies follow without gaps: "Index.xml" 199..499,
  // "Page0001.xml" 499..70499, the empty one at 70499, "Thumb0001.bmp" 70499..70516. The last body
  // ends with the file, so a cut of even one byte takes something an entry refers to.
  TsdStorage st;
  Write(st, "Index.xml", test::RandomBytes(300, 1));
  Write(st, "Page0001.xml", test::RandomBytes(70000, 2));
  Write(st, "", {});
  Write(st, "Thumb0001.bmp", test::RandomBytes(17, 3));
  return Saved(st);
}

bool KnownDamage(const std::string& message) {
  // An empty text is not in this list, so a load that succeeds is reported as well, not only one
  // that fails with another message.
  return message == "File is not a storage file" || message == "File is wrong (future) version" ||
         message == "Storage index is damaged";
}

// Loads bytes every way a storage can; each load must fail with message, leaving it empty.
void ExpectRefused(const Bytes& bytes, const std::string& message, const std::string& what) {
  test::TempDir dir;
  const std::string file = dir.file("bad.stor");
  test::WriteFileBytes(file, bytes);
  // One bad file serves all five ways, the one that opens it for working included, so a way that
  // changed it would spoil the ways after it; the comparison at the end of each round catches
  // that. An empty message accepts any of the texts in KnownDamage.
  for (int way = 0; way < 5; ++way) {
    TsdStorage st;
    // Gives the storage something to lose. Without it, a count of 0 after the failed load would
    // prove nothing.
    Write(st, "before", {1});
    const std::string error = ErrorOf([&] {
      switch (way) {
        case 0:
          st.LoadFromFile(file);
          break;
        case 1:
          st.LoadCopyFromFile(file);
          break;
        case 2: {
          TMemoryStream s = StreamOf(bytes);
          st.LoadCopyFromStream(s);
          break;
        }
        case 3:
          st.WorkOnFile(file);
          break;
        case 4:
          st.LoadFromMemoryView(bytes.data(), int64_t(bytes.size()));
          break;
      }
    });
    if (message.empty()) {
      EXPECT_TRUE(KnownDamage(error)) << what << " way " << way << ": \"" << error << "\"";
    } else {
      EXPECT_EQ(error, message) << what << " way " << way;
    }
    EXPECT_EQ(st.GetStreamCount(), 0) << what;
    EXPECT_EQ(st.GetFileName(), "") << what;
    EXPECT_EQ(test::ReadFileBytes(file), bytes) << what;  // a refused file is left as it was
  }
}

TEST(StorageDamage, EveryTruncationIsRefused) {
  const Bytes good = GoodFile();
  // Every single length is tried up to 400, which takes in the header, the index up to 199 and
  // part of the first body. After that, steps of 997 are enough, as only body bytes are cut.
  for (size_t length = 0; length < good.size(); length += (length < 400 ? 1 : 997)) {
    const std::string expected = length < 4 ? "File is not a storage file" : "";
    ExpectRefused(Bytes(good.begin(), good.begin() + static_cast<long>(length)), expected,
                  "length " + std::to_string(length));
  }
}

TEST(StorageDamage, LyingFieldsAreRefused) {
  const Bytes good = GoodFile();
  const auto index = ParseIndex(good);
  ASSERT_EQ(index.size(), 4u);
  // "Page0001.xml" is the entry to patch because it has neighbours on both sides; its start, size
  // and name length lie at e1, e1 + 8 and e1 + 16.
  const size_t e1 = index[1].entryPos;  // "Page0001.xml"
  struct Case {
    const char* what;
    std::function<void(Bytes&)> patch;
    const char* message;
  };
  const Case cases[] = {
      {"magic", [](Bytes& b) { b[3] = 'Q'; }, "File is not a storage file"},
      {"version 2", [](Bytes& b) { b[4] = 2; }, "File is wrong (future) version"},
      {"version 255", [](Bytes& b) { b[4] = 255; }, "File is wrong (future) version"},
      {"index offset past the end", [&](Bytes& b) { PutInt64At(b, 6, static_cast<int64_t>(b.size())); }, ""},
      {"index offset negative", [](Bytes& b) { PutInt64At(b, 6, -81); }, ""},
      {"index offset in the header", [](Bytes& b) { PutInt64At(b, 6, 2); }, ""},
      {"index offset huge", [](Bytes& b) { PutInt64At(b, 6, INT64_MAX); }, ""},
      {"count huge", [](Bytes& b) { PutInt32At(b, 81, INT32_MAX); }, ""},
      {"count negative", [](Bytes& b) { PutInt32At(b, 81, -1); }, ""},
      {"count one too many", [](Bytes& b) { PutInt32At(b, 81, 5); }, ""},
      {"name length huge", [&](Bytes& b) { PutInt32At(b, e1 + 16, INT32_MAX); }, ""},
      {"name length negative", [&](Bytes& b) { PutInt32At(b, e1 + 16, -5); }, ""},
      {"start negative", [&](Bytes& b) { PutInt64At(b, e1, -1); }, ""},
      {"start past the end", [&](Bytes& b) { PutInt64At(b, e1, static_cast<int64_t>(b.size())); }, ""},
      {"size past the end", [&](Bytes& b) { PutInt64At(b, e1 + 8, 70001); }, ""},
      {"size negative", [&](Bytes& b) { PutInt64At(b, e1 + 8, -70000); }, ""},
      {"start plus size wraps",
       [&](Bytes& b) {
         // INT64_MAX - 10 plus 100 does not fit into 64 bits. A check that simply added the two
         // and compared with the file size could get a negative sum and let the entry through.
         PutInt64At(b, e1, INT64_MAX - 10);
         PutInt64At(b, e1 + 8, 100);
       },
       ""},
      {"bodies overlap", [&](Bytes& b) { PutInt64At(b, e1, index[0].start + 1); }, ""},
      {"body over the index", [&](Bytes& b) { PutInt64At(b, e1, 90); }, ""},
      {"body over the header", [&](Bytes& b) { PutInt64At(b, index[3].entryPos, 2); }, ""},
  };
  for (const auto& c : cases) {
    // Each case starts from an unharmed copy, so exactly one lie is tested at a time.
    Bytes b = good;
    c.patch(b);
    ExpectRefused(b, c.message, c.what);
  }
}

TEST(StorageDamage, AnySecondByteAndAnEmptyBodyAnywhereAreAccepted) {
  Bytes b = GoodFile();
  b[5] = 0xEE;
  b[4] = 0;  // an older version number is not refused either
  const auto index = ParseIndex(b);
  // A body without bytes cannot overlap anything, so a start of 3 is accepted. The 17-byte body
  // that LyingFieldsAreRefused moves to 2 is not.
  PutInt64At(b, index[2].entryPos, 3);  // the empty body of "" claims a place in the header
  TMemoryStream s = StreamOf(b);
  TsdStorage st;
  st.LoadCopyFromStream(s);
  EXPECT_EQ(st.GetStreamCount(), 4);
  EXPECT_EQ(Read(st, "Page0001.xml"), test::RandomBytes(70000, 2));
  EXPECT_TRUE(Read(st, "").empty());
}

TEST(StorageDamage, AFailedLoadEmptiesALoadedStorage) {
  test::TempDir dir;
  TsdStorage st;
  // The good load comes first so that there are four streams and a file name to lose; the failed
  // one must clear both and not return to the earlier file.
  test::WriteFileBytes(dir.file("good.stor"), GoodFile());
  st.LoadFromFile(dir.file("good.stor"));
  ASSERT_EQ(st.GetStreamCount(), 4);
  Bytes bad = GoodFile();
  bad[4] = 2;
  test::WriteFileBytes(dir.file("bad.stor"), bad);
  EXPECT_EQ(ErrorOf([&] { st.LoadFromFile(dir.file("bad.stor")); }), "File is wrong (future) version");
  EXPECT_EQ(st.GetStreamCount(), 0);
  EXPECT_EQ(st.GetFileName(), "");
  EXPECT_FALSE(st.StreamExists("Index.xml"));
}

// --- the lock ---

// A stream that calls back into the storage while the storage reads it.
class CallbackStream : public TMemoryStream {
 public:
  std::function<void()> OnRead;
  // Runs the callback before handing out any bytes, so the storage is in the middle of its
  // operation, holding its lock, when the nested calls arrive.
  int64_t Read(void* buffer, int64_t count) override {
    if (OnRead) OnRead();
    return TMemoryStream::Read(buffer, count);
  }
};

TEST(StorageLock, ANestedCallIsRefusedAndTheRunningOperationGoesOn) {
  TsdStorage st;
  Write(st, "x", {1});
  CallbackStream s;
  s.WriteBuffer("hello", 5);
  std::vector<std::string> refused;
  int fileNameReads = 0;
  // The refusal comes as an exception on the calling thread rather than as a deadlock. ErrorOf
  // catches it inside the callback, so it does not travel up through the running StreamWrite and
  // abort it.
  s.OnRead = [&] {
    refused.push_back(ErrorOf([&] { st.StreamExists("x"); }));
    refused.push_back(ErrorOf([&] { st.GetStreamCount(); }));
    refused.push_back(ErrorOf([&] { st.Defragment(); }));
    EXPECT_FALSE(st.StreamIsUnique("x"));  // neither of these takes part in the check
    fileNameReads += st.GetFileName().empty();
  };
  st.StreamWrite("greeting", s);
  // Three messages mean that the callback ran exactly once: the five bytes were fetched with a
  // single Read.
  ASSERT_EQ(refused.size(), 3u);
  for (const auto& m : refused) EXPECT_EQ(m, "Warning: recursive call to sdStorage from event");
  EXPECT_EQ(fileNameReads, 1);
  EXPECT_EQ(Read(st, "greeting"), (Bytes{'h', 'e', 'l', 'l', 'o'}));

  // Neither the refused calls nor a failing one kept the lock: another thread gets through.
  EXPECT_THROW(Read(st, "missing"), EStorageError);
  // Asked from another thread because a lock left behind would block only there; on this thread it
  // would look like a nested call. The wait has a limit so that a held lock is reported. The two
  // streams are "x" and "greeting".
  auto other = std::async(std::launch::async, [&] { return st.GetStreamCount(); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(other.get(), 2);
}

TEST(StorageLock, TwoThreadsWriteAndReadAtOnce) {
  TsdStorage st;
  // The id in the name keeps the two threads on separate streams, so each can expect to read back
  // exactly what it wrote. What they share is the index and the layout, which each write and
  // delete changes under the other.
  auto worker = [&st](int id) {
    for (int k = 0; k < 40; ++k) {
      const std::string name = "T" + std::to_string(id) + "-" + std::to_string(k);
      const Bytes body =
          test::RandomBytes(static_cast<size_t>(1000 + k * 311), static_cast<uint32_t>(id * 100 + k + 1));
      Write(st, name, body);
      if (Read(st, name) != body) return false;
      if (k % 3 == 0) st.StreamDelete(name);
    }
    return true;
  };
  auto a = std::async(std::launch::async, worker, 1);
  auto b = std::async(std::launch::async, worker, 2);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  // k % 3 is 0 for 0, 3, up to 39, which makes 14 deletes, so each thread leaves 26 of its 40
  // streams: 52 in all.
  EXPECT_EQ(st.GetStreamCount(), 2 * (40 - 14));
}

// Taking a memory stream's bytes over reads what copying them reads, leaves the stream empty, and
// fails on damaged bytes as the copy does, with the storage left empty.
TEST(StorageLoad, TakingTheBytesOverReadsWhatACopyReads) {
  TsdStorage st;
  for (int k = 0; k < 5; ++k) {
    const Bytes body = test::RandomBytes(size_t(1000) * k + 3, uint32_t(k + 1));
    // The borrowed stream only points at body's bytes, so body has to live until StreamWrite is
    // done. The sizes run from 3 to 4003 bytes.
    rtl::TBorrowedMemoryStream in(body.data(), int64_t(body.size()));
    st.StreamWrite("stream" + std::to_string(k), in);
  }
  TMemoryStream saved;
  st.SaveToStream(saved);
  auto contents = [](TsdStorage& from) {
    std::map<std::string, Bytes> out;
    for (int32_t i = 0; i < from.GetStreamCount(); ++i) {
      TMemoryStream m;
      from.StreamRead(from.GetStreamNames(i), m);
      out[from.GetStreamNames(i)] = m.Bytes();
    }
    return out;
  };
  TsdStorage copied, taken;
  copied.LoadCopyFromStream(saved);
  // A copy is handed over, because saved is still needed below for the damaged variant.
  TMemoryStream handed(saved.Bytes());
  taken.LoadFromMemoryStream(std::move(handed));
  EXPECT_EQ(handed.GetSize(), 0);
  EXPECT_EQ(taken.GetStreamCount(), 5);
  EXPECT_EQ(contents(taken), contents(copied));

  Bytes damaged = saved.Bytes();
  // Half of the 10235 bytes is 5117. The index, which ends at 220, stays whole, but the fourth
  // body (3229..6232) now reaches past the end.
  damaged.resize(damaged.size() / 2);
  TMemoryStream bad(damaged);
  std::string copyError, takeError;
  try {
    // The copy has to come first: it leaves the stream's bytes in place, while the take-over after
    // it may not.
    copied.LoadCopyFromStream(bad);
  } catch (const EVistrelError& e) {
    copyError = e.what();
  }
  try {
    taken.LoadFromMemoryStream(std::move(bad));
  } catch (const EVistrelError& e) {
    takeError = e.what();
  }
  EXPECT_FALSE(takeError.empty());
  EXPECT_EQ(takeError, copyError);
  EXPECT_EQ(taken.GetStreamCount(), 0);
}

// A storage over borrowed bytes reads what a copy reads, shows each body where it lies (a body in
// a file has no view), and takes changes without writing into the bytes it borrows.
TEST(StorageLoad, AViewOfMemoryReadsWhatACopyReadsAndNeverWritesIntoIt) {
  const Bytes saved = GoodFile();
  // A second copy to compare with after the changes. The view refers to saved itself, which is
  // declared before the storages and so outlives them.
  const Bytes kept = saved;
  TsdStorage copied, viewed;
  TMemoryStream in = StreamOf(saved);
  copied.LoadCopyFromStream(in);
  viewed.LoadFromMemoryView(saved.data(), int64_t(saved.size()));
  ASSERT_EQ(viewed.GetStreamCount(), copied.GetStreamCount());
  for (int32_t i = 0; i < copied.GetStreamCount(); ++i) {
    const std::string name = copied.GetStreamNames(i);
    EXPECT_EQ(viewed.GetStreamNames(i), name);
    const Bytes body = Read(copied, name);
    // A storage holding a copy in memory can show its bodies in place as well, so both are asked.
    // Having a value is asserted first, since an empty optional must not be dereferenced.
    for (TsdStorage* st : {&copied, &viewed}) {
      const auto view = st->StreamView(name);
      ASSERT_TRUE(view.has_value()) << name;
      EXPECT_EQ(Bytes(view->begin(), view->end()), body) << name;
    }
    EXPECT_EQ(Read(viewed, name), body) << name;
  }
  EXPECT_EQ(ErrorOf([&] { viewed.StreamView("none"); }), "Stream \"none\" not found in the storage");

  // The shorter body would fit where the old one lies, but those bytes are only borrowed. The new
  // body has to go into the storage's own memory, while entries that were not touched, like
  // "Thumb0001.bmp", are still read from the view.
  Write(viewed, "Page0001.xml", {1, 2, 3});
  Write(viewed, "added", test::RandomBytes(5000, 9));
  EXPECT_EQ(saved, kept);
  EXPECT_EQ(Read(viewed, "Page0001.xml"), (Bytes{1, 2, 3}));
  EXPECT_EQ(Read(viewed, "Thumb0001.bmp"), Read(copied, "Thumb0001.bmp"));
  TsdStorage again;
  TMemoryStream resaved;
  viewed.SaveToStream(resaved);
  // Saving gathers borrowed and private bodies into one container, which is then loaded without
  // the borrowed bytes playing any part.
  again.LoadFromMemoryStream(std::move(resaved));
  EXPECT_EQ(Read(again, "added"), test::RandomBytes(5000, 9));
  EXPECT_EQ(Read(again, "Index.xml"), Read(copied, "Index.xml"));

  test::TempDir dir;
  test::WriteFileBytes(dir.file("file.stor"), saved);
  TsdStorage onDisk;
  onDisk.LoadFromFile(dir.file("file.stor"));
  EXPECT_FALSE(onDisk.StreamView("Index.xml").has_value());
  viewed.Clear();
  EXPECT_EQ(viewed.GetStreamCount(), 0);
}

}  // namespace
}  // namespace vistrel
