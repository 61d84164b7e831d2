// The contacts table the exchange tests work on: a data module in a scratch folder, English
// texts, three contacts that hold what breaks careless writers, and a snapshot of every row.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/contacts/ContactsExchange.h"
#include "app/contacts/DataModule.h"
#include "platform/lang/LangManager.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app::test {

using TContact = std::map<std::string, std::string>;

// A quote, a comma, a line break, "ł", "Ж", an empty field and a 200-character value.
inline std::vector<TContact> HardContacts() {
  return {
      {{"COMPANY", "Kowalski \"Druk\", Sp. z o.o."}, {"NAME", "Jan Kowalski"}, {"CITY", "Łódź"},
       {"STREET", "ul. Długa 1\nlokal 2"}, {"TELEC", "+48 42 123 45 67"}, {"EMAILC", "biuro@druk.example"},
       {"IDENTYFIKA", "1234.5"}, {"INFO2", std::string(199, 'x') + "ł"}},
      {{"COMPANY", "Иванов и партнёры"}, {"NAME", "Иван Иванов"}, {"CITY", ""}, {"TELEM", "600 100 200"},
       {"EMAILO", "ivan@example.ru"}, {"WWW", "https://example.ru"}, {"INFO", "note, with comma"}},
      {{"COMPANY", "Zażółć gęślą jaźń"}, {"NAME", "Zofia Łęcka"}, {"POSI", "Dyrektor; \"Główna\""},
       {"TELEO", "12 34"}, {"EMAILC", "z@example.pl"}, {"MEMO1", "memo line1\nline2"}},
  };
}

struct TExchangeFixture : ::testing::Test {
  vistrel::test::TempDir Dir;
  TDataModule Data;

  void SetUp() override {
    ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
    Data.OpenContacts(Dir.file("data"));
  }
  void TearDown() override { lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"); }

  std::string File(const std::string& name) const { return Dir.file(name); }

  void Insert(const std::vector<TContact>& contacts) {
    for (const TContact& c : contacts) {
      std::string names, marks;
      for (const auto& [k, v] : c) {
        names += (names.empty() ? "" : ", ") + k;
        marks += marks.empty() ? "?" : ", ?";
      }
      db::TStatement st(Data.datadane1, "INSERT INTO data (" + names + ") VALUES (" + marks + ")");
      int i = 1;
      for (const auto& [k, v] : c) {
        if (k == "IDENTYFIKA") st.Bind(i++, std::stod(v));
        else if (v.empty()) st.BindNull(i++);
        else st.Bind(i++, std::string_view(v));
      }
      st.Run();
    }
  }

  // Every row, every field as text (null as empty), in table order.
  std::vector<std::vector<std::string>> Snapshot() {
    std::string list;
    for (const std::string& f : ContactFields) list += (list.empty() ? "" : ", ") + ("IFNULL(CAST(" + f + " AS TEXT), '')");
    db::TStatement st(Data.datadane1, "SELECT " + list + " FROM data ORDER BY rowid");
    std::vector<std::vector<std::string>> rows;
    while (st.Step()) {
      std::vector<std::string> row;
      for (int c = 0; c < st.ColumnCount(); ++c) row.push_back(st.ColumnText(c));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void Empty() { Data.datadane1.Execute("DELETE FROM data"); }

  // Reads, prepares and imports with the automatic mapping; the problem's text, or empty.
  std::string Import(const TImportOptions& options, const sheets::TSheetLimits& limits = {},
                     TImportResult* result = nullptr) {
    try {
      const TImportSource source = PrepareImport(ReadImportSheet(options, limits), options);
      const TImportResult r = ImportContacts(Data.datadane1, source, AutoMap(source.Columns), options.Mode);
      if (result) *result = r;
      return {};
    } catch (const EExchangeError& e) {
      return e.what();
    }
  }
};

// Rows as JSON, for the outside judges.
inline std::string JsonRows(const std::vector<std::vector<std::string>>& rows) {
  std::string out = "[";
  for (size_t r = 0; r < rows.size(); ++r) {
    out += r ? ",[" : "[";
    for (size_t c = 0; c < rows[r].size(); ++c) {
      out += c ? ",\"" : "\"";
      for (unsigned char ch : rows[r][c]) {
        if (ch == '"' || ch == '\\') out += '\\', out += static_cast<char>(ch);
        else if (ch < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", ch);
          out += buf;
        } else out += static_cast<char>(ch);
      }
      out += "\"";
    }
    out += "]";
  }
  return out + "]";
}

}  // namespace vistrel::app::test
