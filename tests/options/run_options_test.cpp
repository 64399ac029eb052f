#include "runtime/services.h"

#include <filesystem>
#include <string>

#include "options_fixture.h"

namespace tromlex::test {
namespace {

using RunOptionsTest = OptionsTest;
namespace fs = std::filesystem;

TEST_F(RunOptionsTest, DelayAndDebug) {
  struct Row {
    const char* text;
    std::uint16_t delayMs;
    bool debug;
  } rows[] = {
      {"", 500, false},
      {"V", 0, false},
      {"V70000", 4464, false},
      {"V250", 250, false},
      {"V12D", 12, true},
      {"GABCD", 500, true},
      {"V99999999999999999999", 65535, false},
  };
  for (bool interactive : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.text) + (interactive ? " interactive" : " batch"));
      Start(interactive);
      Apply(row.text);
      EXPECT_EQ(run().delayMs, row.delayMs);
      EXPECT_EQ(run().debug, row.debug);
    }
  }
}

// What the Z option leaves in RunOptions, and the one file it creates (if any).
struct TargetCase {
  bool interactive;
  const char* text;
  bool toTarget, singleTarget;
  std::uint16_t targetCount;
  const char* targetName;
  const char* fileCreated;  // "" for none
  const char* basic;        // basic setting afterwards
};

const TargetCase kTargetCases[] = {
    {false, "Z3", true, false, 3, "", "", "AAA"},
    {false, "Z0", true, false, 0, "", "", "AAA"},
    {false, "Z70001", true, false, 4465, "", "", "AAA"},
    {true, "Z3", true, true, 0, "3", "3", "AAA"},
    {true, "ZOUT.TXT", true, true, 0, "OUT.TXT", "OUT.TXT", "AAA"},
    {false, "ZA.BCDE", true, true, 0, "A.BCD", "A.BCD", "AAA"},
    {true, "ZA.BCDGB", true, true, 0, "A.BCD", "A.BCD", "BAA"},
    {true, "Zout.txt GB", true, true, 0, "out.txt", "out.txt", "BAA"},
    {true, "zMixed.Ema", true, true, 0, "Mixed.Ema", "Mixed.Ema", "AAA"},
    {true, "Z", false, false, 0, "", "", "AAA"},
    {false, "Z", true, false, 0, "", "", "AAA"},
    {true, "GB ZX.TXT", true, true, 0, "X.TXT", "X.TXT", "BAA"},
    // The name's extension is that of its last part: directory dots do not cut it.
    {true, "Zsub.d/x.ema", true, true, 0, "sub.d/x.ema", "sub.d/x.ema", "AAA"},
    {false, "Zout.dir/x.ema", true, true, 0, "out.dir/x.ema", "out.dir/x.ema", "AAA"},
    // The removed name leaves nothing behind: the digits after it join the delay before it.
    {true, "V5ZX.TXT7", true, true, 0, "X.TXT", "X.TXT", "AAA"},
};

TEST_F(RunOptionsTest, TargetOption) {
  fs::create_directory("sub.d");
  fs::create_directory("out.dir");
  for (const TargetCase& c : kTargetCases) {
    SCOPED_TRACE(std::string(c.text) + (c.interactive ? " interactive" : " batch"));
    Start(c.interactive);
    Apply(c.text);
    EXPECT_EQ(run().toTarget, c.toTarget);
    EXPECT_EQ(run().singleTarget, c.singleTarget);
    EXPECT_EQ(run().targetCount, c.targetCount);
    EXPECT_STREQ(run().targetName, c.targetName);
    EXPECT_EQ(IsOpen(run().targetFile), *c.fileCreated != '\0');
    EXPECT_EQ(Letters(machine().basicSetting, 3), c.basic);
    if (*c.fileCreated != '\0') {
      EXPECT_TRUE(fs::exists(c.fileCreated));
      CloseFile(run().targetFile);
      fs::remove(c.fileCreated);
    }
    for (const auto& entry : fs::directory_iterator(".")) {
      EXPECT_TRUE(entry.is_directory()) << "unexpected file " << entry.path();
    }
  }
  EXPECT_EQ(run().delayMs, 57);
}

TEST_F(RunOptionsTest, NewTargetCutsTheOpenOneAtItsWritePositionAndReplacesAnExistingFile) {
  {
    std::FILE* f = std::fopen("SECOND", "wb");
    std::fputs("old content", f);
    std::fclose(f);
  }
  Apply("ZFIRST");
  WriteText(run().targetFile, "ABCDEFGH");
  SetPosition(run().targetFile, 5);  // the Back command moved the write position back
  Apply("ZSECOND");
  EXPECT_EQ(ReadWhole("FIRST"), "ABCDE");
  EXPECT_STREQ(run().targetName, "SECOND");
  ASSERT_TRUE(IsOpen(run().targetFile));
  WriteText(run().targetFile, "XY");
  Apply("Z");  // back to the screen: the second target is closed with every letter kept
  EXPECT_FALSE(IsOpen(run().targetFile));
  EXPECT_FALSE(run().toTarget);
  EXPECT_EQ(ReadWhole("SECOND"), "XY");
}

TEST_F(RunOptionsTest, TargetThatCannotBeCreatedEndsTheRun) {
  try {
    Apply("Zno-such-dir/x");
    FAIL() << "no exit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
}

// A line typed into the running program is code page 437; the file its Z
// name creates has the UTF-8 name, as the same name on the command line.
TEST_F(RunOptionsTest, TypedTargetNameCreatesTheUtf8File) {
  struct Case {
    const char* text;
    OptionSource source;
    const char* file;
  };
  const Case cases[] = {
      {"Zm\x81.txt", OptionSource::kKeyboard, "m\xc3\xbc.txt"},
      {"Zm\xc3\xbc.txt", OptionSource::kCommandLine, "m\xc3\xbc.txt"},
      {"GB Z\x8e\x99\x9a\xe1 V7", OptionSource::kKeyboard, "\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f"},
      {"ZPLAIN.TXT", OptionSource::kKeyboard, "PLAIN.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OptionContext context = MakeOptionContext(*session_, *console_);
    ApplyOptions(context, c.text, c.source);
    EXPECT_STREQ(run().targetName, c.file);
    ASSERT_TRUE(IsOpen(run().targetFile));
    CloseFile(run().targetFile);
    EXPECT_TRUE(fs::exists(c.file));
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(".")) {
      EXPECT_EQ(entry.path().filename().string(), c.file);
      ++files;
    }
    EXPECT_EQ(files, 1u);
    fs::remove(c.file);
  }
}

// No code page 437 character is longer than three bytes in UTF-8, but a
// typed name of many umlauts may not fit the 81 bytes of a name: it is
// refused before any file is created, never cut.
TEST_F(RunOptionsTest, TypedTargetNameTooLongInUtf8IsRefused) {
  Apply("ZFIRST");
  WriteText(run().targetFile, "ABC");
  // 128 umlauts are a name of 256 bytes as UTF-8, more than the system takes.
  const std::string typed = "Z" + std::string(128, '\x81');
  OptionContext context = MakeOptionContext(*session_, *console_);
  try {
    ApplyOptions(context, typed.c_str(), OptionSource::kKeyboard);
    FAIL() << "no exit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 2);
  }
  // The open target was closed with its letters first; nothing else exists.
  EXPECT_FALSE(IsOpen(run().targetFile));
  EXPECT_EQ(ReadWhole("FIRST"), "ABC");
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename().string(), "FIRST");
    ++files;
  }
  EXPECT_EQ(files, 1u);

  // 127 umlauts are 254 bytes and fit.
  ApplyOptions(context, ("Z" + std::string(127, '\x81')).c_str(), OptionSource::kKeyboard);
  EXPECT_EQ(std::string(run().targetName).size(), 254u);
  EXPECT_TRUE(IsOpen(run().targetFile));
}

struct KeyCase {
  bool interactive;
  const char* before;
  const char* text;
  std::uint16_t autoKeyMode;
  bool sameLetterKeys, explicitKey;
  const char* messageKey;  // slots n to 1, "" when none is expected
  std::uint16_t targetCount;
  bool toTarget, singleTarget;
  const char* basic;
};

const KeyCase kKeyCases[] = {
    {false, "", "A", 1, false, false, "", 0, false, false, "AAA"},
    {false, "", "A2XY", 2, false, true, "XYA", 0, false, false, "AAA"},
    {false, "", "A1Q", 1, false, true, "QAA", 0, false, false, "AAA"},
    {false, "", "A3", 1, false, false, "", 0, false, false, "AAA"},
    {false, "Z3", "A=", 1, true, false, "", 26, true, false, "AAA"},
    {false, "M4", "A2WXYZ", 2, false, true, "WXYZ", 0, false, false, "AAAA"},
    {false, "", "AXYZW", 1, false, true, "XYZ", 0, false, false, "AAA"},
    // Interactive mode: A has no meaning; the letters after it are options.
    {true, "ZFIRST", "A2=XYZ", 0, false, false, "", 0, false, false, "AAA"},
    {true, "", "AGB", 0, false, false, "", 0, false, false, "BAA"},
    // Repeated A options: each acts by its own form.
    {false, "", "AXY A GB", 1, false, true, "XYA", 0, false, false, "BAA"},
    {false, "", "A= A2XY", 2, true, true, "XYA", 26, true, false, "AAA"},
    {false, "", "AXY AQ", 1, false, true, "QAA", 0, false, false, "AAA"},
    {false, "", "AXY A=", 1, true, true, "XYA", 26, true, false, "AAA"},
};

TEST_F(RunOptionsTest, MessageKeyOption) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(std::string(c.before) + " / " + c.text +
                 (c.interactive ? " interactive" : " batch"));
    Start(c.interactive);
    Apply(c.before);
    Apply(c.text);
    EXPECT_EQ(run().autoKeyMode, c.autoKeyMode);
    EXPECT_EQ(run().sameLetterKeys, c.sameLetterKeys);
    EXPECT_EQ(run().explicitKey, c.explicitKey);
    if (c.explicitKey) {
      EXPECT_EQ(Letters(run().messageKey, machine().wheelCount), c.messageKey);
    }
    EXPECT_EQ(run().targetCount, c.targetCount);
    EXPECT_EQ(run().toTarget, c.toTarget);
    EXPECT_EQ(run().singleTarget, c.singleTarget);
    EXPECT_EQ(Letters(machine().basicSetting, machine().wheelCount), c.basic);
    EXPECT_FALSE(IsOpen(run().targetFile));
  }
}

// The "=" of a message key is consumed, so the letters around it read on as
// the plugboard pairs before them: "SA=R" plugs A-R and still asks for the
// 26 same-letter targets.
TEST_F(RunOptionsTest, EqualsSignOfAMessageKeyIsConsumed) {
  Start(false);
  Apply("SA=R");
  EXPECT_EQ(machine().plugboard[0], 'R');
  EXPECT_EQ(machine().plugboard[17], 'A');
  EXPECT_TRUE(run().sameLetterKeys);
  EXPECT_EQ(run().targetCount, 26);
  EXPECT_TRUE(run().toTarget);
}

TEST_F(RunOptionsTest, HelpInBatchModeEndsAfterTheNormalisingPass) {
  Start(false);
  try {
    Apply("H ZOUT GABC");
    FAIL() << "the help option in batch mode must end the program";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
  EXPECT_TRUE(fs::exists("OUT"));
  EXPECT_EQ(Letters(machine().basicSetting, 3), "AAA");
  EXPECT_EQ(Output().rfind("\n            Reflektor", 0), 0u);
  EXPECT_NE(Output().find(" H            Hilfe\n"), std::string::npos) << "batch form";
}

TEST_F(RunOptionsTest, HelpInInteractiveModeGoesOn) {
  Apply("H GB");
  EXPECT_EQ(Letters(machine().basicSetting, 3), "BAA");
  EXPECT_NE(Output().find(" Vt           Verz\x94gerung"), std::string::npos) << "interactive form";
}

}  // namespace
}  // namespace tromlex::test
