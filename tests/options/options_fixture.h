// A fresh session started as the program starts it: start values, the entry
// table and the default string, in the mode of the test. Console output goes
// to a headless stream, and files to a scratch directory of the test's own.
#pragma once

#include "engine/machine_table.h"
#include "options/options.h"
#include "options/session.h"
#include "runtime/headless.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/scratch_dir.h"
#include <gtest/gtest.h>
#include <unistd.h>

namespace tromlex::test {

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.path());
    Start(true);
  }
  void TearDown() override {
    if (IsOpen(session_->run.targetFile)) CloseFile(session_->run.targetFile);
    std::filesystem::current_path(previous_);
  }

  void Start(bool interactive) {
    if (session_ != nullptr && IsOpen(session_->run.targetFile))
      CloseFile(session_->run.targetFile);
    console_.reset();
    backend_ = std::make_unique<HeadlessBackend>(true);
    console_ = std::make_unique<Console>(*backend_);
    session_ = std::make_unique<Session>();
    session_->wheels = BuiltInWheelSet();
    session_->run.interactive = interactive;
    StartMachine(*session_);
  }

  RedrawSet Apply(const std::string& text) {
    OptionContext context = MakeOptionContext(*session_, *console_);
    context.plugboardWindow = plugboardWindow_;
    return ApplyOptions(context, text.c_str());
  }

  MachineState& machine() { return session_->machine; }
  RunOptions& run() { return session_->run; }
  const std::string& Output() const { return backend_->StreamOutput(); }

  std::unique_ptr<Session> session_;
  std::unique_ptr<HeadlessBackend> backend_;
  std::unique_ptr<Console> console_;
  WindowHandle plugboardWindow_ = kNoWindow;
  testing::ScratchDir scratch_;
  std::filesystem::path previous_;
};

inline std::string Letters(const Word* settings, int n) {
  std::string s;
  for (int slot = n; slot >= 1; --slot)
    s += settings[slot] < 26 ? IndexLetter(settings[slot]) : '?';
  return s;
}

inline std::string Pairs(const MachineState& m) {
  std::string s;
  for (int x = 0; x < 26; ++x) {
    if (m.plugboard[x] > 'A' + x)
      s += std::string{IndexLetter(static_cast<Word>(x)), m.plugboard[x]};
  }
  return s;
}

// The settings the option language writes, leftmost slot first:
// "model wheels reflector rings basic plugs", e.g. "3 1.2.3 1 AAA AAA -".
inline std::string Describe(const MachineState& m) {
  const int n = m.wheelCount;
  const MachineRecord& record = RecordOf(m);
  std::string s(1, record.libraryWheels ? record.modelChar : '?');
  s += ' ';
  for (int slot = n; slot >= 1; --slot) {
    const bool inert = slot == 4 && record.reflectorPlace == ReflectorPlace::kInert;
    s += inert ? "-" : std::to_string(m.wheelOrder[slot]);
    if (slot > 1) s += '.';
  }
  s += ' ' + std::to_string(m.reflectorChoice) + ' ' + Letters(m.ringSetting, n) + ' ' +
       Letters(m.basicSetting, n) + ' ';
  const std::string pairs = Pairs(m);
  s += pairs.empty() ? "-" : pairs;
  return s;
}

inline std::string Describe(const RedrawSet& r) {
  return std::string(r.redrawFrames ? "F" : "-") + (r.rebuildTables ? "T" : "-") +
         (r.redrawLetters ? "L" : "-");
}

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
    std::fclose(f);
  }
  return s;
}

}  // namespace tromlex::test
