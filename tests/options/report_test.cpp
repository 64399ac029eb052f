#include "engine/machine_table.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "options_fixture.h"

namespace tromlex::test {
namespace {

using ReportTest = OptionsTest;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  if (!text.empty() && text.back() == '\n') lines.push_back("");
  return lines;
}

struct ReportCase {
  bool interactive;
  const char* options;
  bool buildTables;
  std::vector<std::string> lines;  // the last one is left open
};

const ReportCase kReports[] = {
    {true,
     "",
     false,
     {"Modell       : 3", "Grundstellung: AAA", "Umkehrwalze  : B", "Walzenlage   : 123",
      "Ringstellung : AAA", "Kerben       : QEV", "Zieldatei    :", " <KEINE>"}},
    {false,
     "M4 SABCD Z3",
     false,
     {"Modell       : 4", "Grundstellung: AAAA", "Umkehrwalze  : B", "Walzenlage   : B123",
      "Ringstellung : AAAA", "Kerben       : -QEV", "Steckerbrett : (AB) (CD)",
      "Zieldatei    : <MULTI>"}},
    {false,
     "MD",
     true,
     {"Modell       : D", "Grundstellung: AAAA", "Umkehrwalze  : 0", "Walzenlage   :  123",
      "Ringstellung : AAAA", "Kerben       : -ZZZ", "Zieldatei    : <KEINE>"}},
    // A given message key, wheels with two notches, no plug, targets named after their sources.
    {false,
     "A2XY W678 UC GQRS RBCD Z",
     false,
     {"Modell       : 3", "Startstellung: XYA", "Grundstellung: QRS", "Umkehrwalze  : C",
      "Walzenlage   : 678", "Ringstellung : BCD", "Kerben       : 222",
      "Steckerbrett :", "Zieldatei    : <MULTI>"}},
    {false,
     "M4 WC451 UC SZA",
     false,
     {"Modell       : 4", "Grundstellung: AAAA", "Umkehrwalze  : C", "Walzenlage   : C451",
      "Ringstellung : AAAA", "Kerben       : -JZQ", "Steckerbrett : (AZ)",
      "Zieldatei    : <KEINE>"}},
    // Model D: the notch moves with the ring setting; never a plugboard line.
    {false,
     "MD W312 RBBCD SAB",
     true,
     {"Modell       : D", "Grundstellung: AAAA", "Umkehrwalze  : 0", "Walzenlage   :  312",
      "Ringstellung : BBCD", "Kerben       : -ABC", "Zieldatei    : <KEINE>"}},
    // Interactive mode: no key line, no plugboard line; the name as typed.
    {true,
     "SAB Zout.txt",
     false,
     {"Modell       : 3", "Grundstellung: AAA", "Umkehrwalze  : B", "Walzenlage   : 123",
      "Ringstellung : AAA", "Kerben       : QEV", "Zieldatei    :", " <out.txt>"}},
    // The further machines: their model character; a reflector that is set
    // stands first, its place blank in the wheel order; turnovers counted,
    // "+" for ten or more.
    {true,
     "MG GQRST",
     false,
     {"Modell       : G", "Grundstellung: QRST", "Umkehrwalze  : 0", "Walzenlage   :  123",
      "Ringstellung : AAAA", "Kerben       : -+++", "Zieldatei    :", " <KEINE>"}},
    {false,
     "MU",
     false,
     {"Modell       : U", "Grundstellung: AAAA", "Umkehrwalze  : 0", "Walzenlage   :  125",
      "Ringstellung : AAAA", "Kerben       : -++7", "Zieldatei    : <KEINE>"}},
    {false,
     "MT W158 A1XYZW",
     false,
     {"Modell       : T", "Startstellung: XYZW", "Grundstellung: AAAA", "Umkehrwalze  : 0",
      "Walzenlage   :  158", "Ringstellung : AAAA", "Kerben       : -555",
      "Zieldatei    : <KEINE>"}},
    {false,
     "MN W45 SAB",
     false,
     {"Modell       : N", "Grundstellung: AAA", "Umkehrwalze  : 0", "Walzenlage   : 453",
      "Ringstellung : AAA", "Kerben       : JZV", "Steckerbrett : (AB)", "Zieldatei    : <KEINE>"}},
    // UKW-D: its pairs in German notation in batch mode; in the M4 it stands
    // where the greek wheel stood.
    {false,
     "MI UA UDACDEFGHIJKLMNPQRSTUVWXYZ W245 SAB",
     false,
     {"Modell       : I", "Grundstellung: AAA",
      "Umkehrwalze  : D AZ BC DE FG HI KL MN OP QR ST UV WX", "Walzenlage   : 245",
      "Ringstellung : AAA", "Kerben       : EJZ", "Steckerbrett : (AB)", "Zieldatei    : <KEINE>"}},
    {true,
     "M4 UD",
     false,
     {"Modell       : 4", "Grundstellung: AAAA", "Umkehrwalze  : D", "Walzenlage   : -123",
      "Ringstellung : AAAA", "Kerben       : -QEV", "Zieldatei    :", " <KEINE>"}},
    {false,
     "MC",
     false,
     {"Modell       : C", "Grundstellung: AAA",
      "Umkehrwalze  : D AQ BG CK DI EL FX HZ MW NV OT PU RS", "Walzenlage   : 123",
      "Ringstellung : AAA", "Kerben       : 999", "Zieldatei    : <KEINE>"}},
    // The Uhr: its position and its pairs in plug order.
    {false,
     "S07QWERTZUIOASDFGHJKPYX",
     false,
     {"Modell       : 3", "Grundstellung: AAA", "Umkehrwalze  : B", "Walzenlage   : 123",
      "Ringstellung : AAA", "Kerben       : QEV",
      "Steckerbrett : Uhr 07 (QW) (ER) (TZ) (UI) (OA) (SD) (FG) (HJ) (KP) (YX)",
      "Zieldatei    : <KEINE>"}},
};

TEST_F(ReportTest, SettingsReportLineByLine) {
  for (const ReportCase& c : kReports) {
    SCOPED_TRACE(std::string(c.options) + (c.interactive ? " interactive" : " batch"));
    Start(c.interactive);
    Apply(c.options);
    if (c.buildTables) BuildWheelTables(machine(), session_->wheels);
    WriteSettingsReport(*console_, machine(), run());
    EXPECT_EQ(Lines(Output()), c.lines);
    if (IsOpen(run().targetFile)) CloseFile(run().targetFile);
  }
}

// Every machine of the table, with its defaults: its model character, its
// default reflector's mark ("0" for a machine with one, "D" for the UKW-D),
// one wheel mark and one notch mark a setting place.
TEST_F(ReportTest, EveryMachineShowsItsMarks) {
  for (const MachineRecord& record : MachineTable()) {
    SCOPED_TRACE(record.name);
    Start(false);
    Apply(std::string("M") + record.modelChar);
    WriteSettingsReport(*console_, machine(), run());
    const std::vector<std::string> lines = Lines(Output());
    auto value = [&](const std::string& label) {
      for (const std::string& line : lines)
        if (line.starts_with(label)) return line.substr(std::min<std::size_t>(15, line.size()));
      return std::string("(none)");
    };
    const char reflector = record.ukwDOnly                      ? 'D'
                           : record.reflectorLetters[0] == '\0' ? '0'
                                                                : record.defaultReflector;
    EXPECT_EQ(value("Modell"), std::string(1, record.modelChar));
    EXPECT_EQ(value("Umkehrwalze")[0], reflector);
    EXPECT_EQ(value("Walzenlage").size(), static_cast<std::size_t>(record.places));
    EXPECT_EQ(value("Kerben").size(), static_cast<std::size_t>(record.places));
    EXPECT_EQ(value("Steckerbrett") != "(none)", record.plugboard);
  }
}

TEST_F(ReportTest, PlugboardPairsWithFillers) {
  const std::string filler = "  :=:  ";
  auto fillers = [&](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += filler;
    return s;
  };
  struct Row {
    const char* options;
    std::string pairs;
  } rows[] = {
      {"", fillers(13)},
      {"SAZBY", " A:=:Z  B:=:Y " + fillers(11)},
      {"SZA", " A:=:Z " + fillers(12)},
      {"SAB SCD SAB", " C:=:D " + fillers(12)},
      {"SAZBYCXDWEVFUGTHSIRJQKPLOMN",
       " A:=:Z  B:=:Y  C:=:X  D:=:W  E:=:V  F:=:U  G:=:T  H:=:S  I:=:R  J:=:Q  K:=:P  L:=:O  "
       "M:=:N "},
      // The Uhr: its ten pairs in plug order, then its position.
      {"S39ZYXW", " Z:=:Y  X:=:W  A:=:B  C:=:D  E:=:F  G:=:H  I:=:J  K:=:L  M:=:N  O:=:P  Uhr 39" +
                      fillers(2)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    Start(true);
    Apply(row.options);
    WritePlugboardPairs(*console_, machine());
    EXPECT_EQ(Output(), row.pairs);
    EXPECT_EQ(Output().size(), 13u * 7u);
  }
}

TEST_F(ReportTest, PlugboardListFillsItsWindowAndReplacesTheOldList) {
  WindowSpec layout;
  layout.left = 0, layout.top = 0, layout.right = 15, layout.bottom = 8, layout.framed = true;
  std::memcpy(layout.frameChars, "\xDA\xC4\xBF\xB3\xB3\xC0\xC4\xD9", 8);
  console_->OpenWindow(layout);
  Apply("SAZBYCX");
  WritePlugboardPairs(*console_, machine());
  Apply("S*");
  Apply("SQW");
  console_->MoveTo(1, 1);
  WritePlugboardPairs(*console_, machine());
  const Screen& screen = console_->GetScreen();
  const char* expected[] = {" Q:=:W   :=:  ", "  :=:    :=:  ", "  :=:    :=:  ", "  :=:    :=:  ",
                            "  :=:    :=:  ", "  :=:    :=:  ", "  :=:         "};
  for (int row = 0; row < 7; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(ScreenRowCp437(screen, row + 1).substr(1, 14), expected[row]);
  }
}

TEST_F(ReportTest, LongTargetNameIsWrittenWhole) {
  const std::string name(70, 'n');
  Apply("Z" + name);
  WriteSettingsReport(*console_, machine(), run());
  EXPECT_EQ(Lines(Output()).back(), " <" + name + ">");
}

}  // namespace
}  // namespace tromlex::test
