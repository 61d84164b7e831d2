// A profile of its own for each test: the shipped seed copied into a scratch data folder and
// opened, as on a first start.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "printing/paper/PaperTables.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing::test {

inline std::string SeedFile() { return VISTREL_BINARY_DIR "/resources/data/data2.ADB"; }

struct TPaperFixture : ::testing::Test {
  vistrel::test::TempDir dir;
  Tdatamod data;
  std::string dataFolder() const { return dir.file("data"); }
  void SetUp() override { ASSERT_EQ(OpenUserPaperDatabase(data, dataFolder(), SeedFile()), ""); }

  // A format row of our own (with its vendor and name rows unless told otherwise).
  TPaperFormat format(const std::string& vendor, const std::string& locName, const std::string& name = "L") {
    TPaperFormat f;
    f.Vendor = vendor;
    f.LocName = locName;
    f.Name = name;
    f.Paper = "A4";
    f.Units = "mm";
    f.DocW = 90;
    f.DocH = 50;
    f.MLeft = 15 * EmuPerMillimetre;
    f.MTop = 10 * EmuPerMillimetre;
    f.NumAcross = 2;
    f.NumDown = 5;
    f.LayoutGroup = "Business Cards";
    return f;
  }
  void insert(const TPaperFormat& f, bool withNameRows = true) {
    data.dbf12->Insert(f.Fields());
    if (!withNameRows) return;
    data.dbvend->Insert({{"VENDOR", db::TFieldValue{f.Vendor}}});
    data.dbname->Insert({{"LOCNAME", db::TFieldValue{f.LocName}}, {"VENDOR", db::TFieldValue{f.Vendor}}});
  }
};

}  // namespace vistrel::printing::test
