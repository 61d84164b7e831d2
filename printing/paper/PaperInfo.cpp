/*
 * Writes the current format's record into a design's XML node and reads it back, adding the format
 * to the tables when they lack it. Reading first takes the selected names, then looks the layout
 * up, and only for an unknown one reads the remaining fields, checks them and inserts up to three
 * rows in one transaction. Null fields are carried by their absence from the node, so writer and
 * reader must agree on which may be missing. Texts pass through DesignText, which makes them
 * UTF-8.
 */
#include "printing/paper/PaperInfo.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/ini/IniFiles.h"

namespace vistrel::printing {
namespace {

// Windows-1252 0x80..0x9F; the five it leaves undefined stand for themselves.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Covers code points up to 0xFFFF in one to three bytes, which is enough for DesignText: it passes
// single bytes or entries of the 16-bit table.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // 0xE9 becomes the two bytes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// NaN and infinity would slip through ordinary comparisons, so they become 0 before the format is
// checked.
double finiteOr0(double value) { return std::isfinite(value) ? value : 0.0; }

std::string text(const xml::TXmlNode& node, const char* name) { return DesignText(node.ReadString(name)); }

// A design's integer length; one that does not fit reads as 0 and then fails the format rules.
int64_t length(const xml::TXmlNode& node, const char* name) { return node.ReadInteger(name, 0); }

// Booleans come as "True"/"False" (LANDSCAPE) or as the boolean writer's form (CUT).
bool boolean(const xml::TXmlNode& node, const char* name) {
  // The plain spellings are tried first; anything else is left to ReadBool, with false as the
  // default.
  const std::string value = node.ReadString(name);
  if (value == "True" || value == "true" || value == "1") return true;
  return node.ReadBool(name, false);
}

}  // namespace

std::string DesignText(const std::string& bytes) {
  // Bytes that happen to form valid UTF-8 are taken as such even in an older file. Plain ASCII is
  // the same either way.
  if (ini::IsValidUtf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and index outside the table.
    const auto b = static_cast<unsigned char>(ch);
    appendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char32_t{b});
  }
  return out;
}

void SavePaperInfo(xml::TXmlNode& node, const TPaperSelection& selection, const db::TTable& t) {
  auto addString = [&](const char* name) { node.WriteString(name, t.AsString(name)); };
  auto addFloat = [&](const char* name) { node.WriteFloat(name, t.AsFloat(name)); };
  auto addInteger = [&](const char* name) {
    // The table holds 64-bit integers and the node takes 32-bit ones; a larger value is written as
    // the nearest limit instead of wrapping round.
    node.WriteInteger(name, static_cast<int32_t>(std::clamp<int64_t>(t.AsInteger(name), INT32_MIN, INT32_MAX)));
  };
  // Writes the element only when the field has a value; LoadPaperInfo turns a missing one back
  // into null.
  auto unlessNull = [&](const char* name, auto writer) {
    if (!t.IsNullField(name)) writer(name);
  };
  node.WriteString("ShowBleeds", selection.ShowBleeds ? "TAK" : "NIE");
  node.WriteString("PaperVendor", selection.PaperVendor);
  node.WriteString("PaperModel", selection.PaperModel);
  addString("VENDOR");
  addString("NAME");
  unlessNull("COPYRIGHT", addString);
  unlessNull("VENDORID", addFloat);
  unlessNull("LAYOUTGROU", addString);
  addString("UNITS");
  // LANDSCAPE is written as a word and CUT by the boolean writer; boolean() reads both forms.
  node.WriteString("LANDSCAPE", t.AsBoolean("LANDSCAPE") ? "True" : "False");
  addString("PAPER");
  addString("LOCNAME");
  addFloat("DOCH");
  addFloat("DOCW");
  unlessNull("HEIGHT3", addFloat);
  unlessNull("WIDTH4", addFloat);
  addInteger("BLEFT");
  addInteger("BTOP");
  addInteger("MLEFT");
  addInteger("MTOP");
  addInteger("GX");
  unlessNull("NUMACROSS", addFloat);
  addInteger("GY");
  unlessNull("NUMDOWN", addFloat);
  node.WriteBool("CUT", t.AsBoolean("CUT"));
  unlessNull("CUTTYPE1", addFloat);
  unlessNull("CUTTYPE2", addFloat);
  unlessNull("IDENTYFIKA", addFloat);
}

namespace {

// The record's fields a design may leave out when they are null.
bool isNullable(const std::string& field) {
  // These must stay the same fields that SavePaperInfo writes through unlessNull. One missing here
  // would come back as 0 or an empty text instead of null.
  static const char* const names[] = {"COPYRIGHT", "VENDORID", "LAYOUTGROU", "HEIGHT3", "WIDTH4",
                                      "NUMACROSS", "NUMDOWN",  "CUTTYPE1",   "CUTTYPE2", "IDENTYFIKA"};
  return std::find(std::begin(names), std::end(names), field) != std::end(names);
}

}  // namespace

TPaperInfoRead LoadPaperInfo(const xml::TXmlNode& node, Tdatamod& data) {
  TPaperInfoRead read;
  read.PaperVendor = text(node, "PaperVendor");
  read.PaperModel = text(node, "PaperModel");
  read.ShowBleeds = node.NodeByName("ShowBleeds") ? text(node, "ShowBleeds") : "NIE";
  read.Name = text(node, "NAME");

  TPaperFormat f;
  f.Vendor = text(node, "VENDOR");
  f.Name = read.Name;
  f.LocName = text(node, "LOCNAME");
  f.Paper = text(node, "PAPER");
  // Without all four texts the layout can be neither looked up nor stored, so only the selected
  // names are returned, with no refusal.
  if (f.Vendor.empty() || f.Name.empty() || f.LocName.empty() || f.Paper.empty()) return read;
  data.FindLayout(f.Vendor, f.LocName, f.Name);
  // The result is taken before the filter is cleared, because afterwards the table shows its other
  // records again.
  const bool known = !data.dbf12->IsEmpty();
  data.dbf12->ClearFilter();
  // A layout already in the table wins: the design's own copy of its values is not compared or
  // written.
  if (known) return read;

  f.DocW = finiteOr0(node.ReadFloat("DOCW"));
  f.DocH = finiteOr0(node.ReadFloat("DOCH"));
  f.BTop = length(node, "BTOP");
  f.BLeft = length(node, "BLEFT");
  f.MTop = length(node, "MTOP");
  f.MLeft = length(node, "MLEFT");
  f.GX = length(node, "GX");
  f.GY = length(node, "GY");
  f.NumAcross = finiteOr0(node.ReadFloat("NUMACROSS"));
  f.NumDown = finiteOr0(node.ReadFloat("NUMDOWN"));
  f.Landscape = boolean(node, "LANDSCAPE");
  f.Units = text(node, "UNITS");
  f.Cut = boolean(node, "CUT");
  f.Height3 = finiteOr0(node.ReadFloat("HEIGHT3"));
  f.Width4 = finiteOr0(node.ReadFloat("WIDTH4"));
  f.LayoutGroup = text(node, "LAYOUTGROU");
  f.Copyright = text(node, "COPYRIGHT");
  f.VendorId = finiteOr0(node.ReadFloat("VENDORID"));
  f.CutType1 = finiteOr0(node.ReadFloat("CUTTYPE1"));
  f.CutType2 = finiteOr0(node.ReadFloat("CUTTYPE2"));
  f.Identyfika = finiteOr0(node.ReadFloat("IDENTYFIKA"));
  // Checked before the transaction starts, so a refused format leaves no vendor or name row
  // behind.
  try {
    CheckStoredPaperFormat(f);
  } catch (const EPaperRuleError& e) {
    read.Refused = PaperRuleMessage(e);
    return read;
  } catch (const EPaperFormatError& e) {
    read.Refused = e.what();
    return read;
  }

  db::TTransaction transaction(data.dbase1);
  data.FindVendorRow(f.Vendor);
  // The vendor and name rows are added only when their lookups find none, so a new layout for a
  // known vendor does not duplicate them.
  if (data.dbvend->IsEmpty()) data.dbvend->Insert({{"VENDOR", db::TFieldValue{f.Vendor}}});
  data.FindNameRow(f.Vendor, f.LocName);
  if (data.dbname->IsEmpty())
    data.dbname->Insert({{"LOCNAME", db::TFieldValue{f.LocName}}, {"VENDOR", db::TFieldValue{f.Vendor}}});
  // A field the design left out was null where it was written: null it stays, so the next save
  // leaves it out again.
  std::vector<std::pair<std::string, db::TFieldValue>> fields = f.Fields();
  // Both conditions count: a missing NUMDOWN was read as 0 and becomes null, while a missing field
  // that is not nullable keeps the value read.
  for (auto& [name, value] : fields)
    if (!node.NodeByName(name) && isNullable(name)) value = db::TFieldValue{};
  data.dbf12->Insert(fields);
  transaction.Commit();
  data.dbvend->ClearFilter();
  data.dbname->ClearFilter();
  data.dbf12->ClearFilter();
  // Set only after the commit, so it stays false on each earlier return.
  read.Inserted = true;
  return read;
}

}  // namespace vistrel::printing
