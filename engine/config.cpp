#include "engine/config.h"

#include "runtime/file.h"
#include "runtime/messages.h"
#include "runtime/services.h"

#include <cstdio>
#include <cstring>

namespace tromlex {

namespace {

char* TableOfDataLine(WheelSet& wheels, int dataLine) {
  if (dataLine >= 1 && dataLine <= 13) return wheels.wheelWiring[dataLine];
  if (dataLine == 14) return wheels.notchLetters;
  if (dataLine >= 15 && dataLine <= 19) return wheels.reflectorWiring[dataLine - 15];
  return nullptr;
}

// A real configuration file holds a few hundred bytes; one past this size
// (a device that never ends, a file named by mistake) is refused.
constexpr long kMaxConfigBytes = 64 * 1024;

class FileSource : public ByteSource {
 public:
  explicit FileSource(TextFile& file) : file_(file) {}
  int Next() override {
    const int ch = ReadChar(file_);
    // A stop signal (which also ends a read that waits) ends the run here,
    // before any option has created a file.
    if (const int signal = PendingStopSignal(); signal != 0) {
      CloseQuietly(file_);
      EndProgram(128 + signal);
    }
    if (ch >= 0 && ++bytes_ > kMaxConfigBytes) {
      CloseQuietly(file_);
      ReportAndEnd(1, Msg::kConfigTooLong,
                   {MessageArgument::Name(file_.name), MessageArgument::Number(kMaxConfigBytes)});
    }
    return ch;
  }

 private:
  TextFile& file_;
  long bytes_ = 0;
};

}  // namespace

std::string ConfigFileName(const std::string& programPath) {
  const std::size_t slash = programPath.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = programPath.find('.', nameStart);
  return programPath.substr(0, dot == std::string::npos ? programPath.size() : dot) + ".CFG";
}

std::string FindConfigFile(const std::string& programPath) {
  if (const char* named = EnvironmentValue("TROMLEX_CONFIG")) return named;
  const std::string beside = ConfigFileName(programPath);
  if (FileExists(beside.c_str())) return beside;
  const char* configHome = EnvironmentValue("XDG_CONFIG_HOME");
  std::string base;
  if (configHome != nullptr && configHome[0] != '\0') {
    base = configHome;
  } else if (const char* home = EnvironmentValue("HOME"); home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.config";
  } else {
    return "";
  }
  const std::string user = base + "/tromlex/tromlex.cfg";
  return FileExists(user.c_str()) ? user : "";
}

std::string BuiltInConfigText() {
  static const char* const kWheelNames[kLibraryWheels] = {
      "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "I", "II", "III", "Beta", "Gamma"};
  constexpr int kFirstModelDWheel = 9, kLastModelDWheel = 11;
  static const char* const kReflectorLetters[kLibraryReflectors] = {"", "B", "C", "B", "C"};
  auto plain = [](const std::string& text) { return MessageArgument::Plain(text.c_str()); };
  const WheelSet& wheels = BuiltInWheelSet();
  std::string text = Text(Msg::kConfigFileComment);
  text += '\n';
  for (int w = 1; w <= kLibraryWheels; ++w) {
    const bool modelD = w >= kFirstModelDWheel && w <= kLastModelDWheel;
    const std::string name = modelD ? FormatMessage(Msg::kConfigWheelModelD,
                                                    {MessageArgument::Plain(kWheelNames[w - 1])})
                                    : kWheelNames[w - 1];
    text += FormatMessage(Msg::kConfigWheel, {plain(std::to_string(w)), plain(name)});
    text += " \"";
    text.append(wheels.wheelWiring[w], 26);
    text += "\"\n";
  }
  text += Text(Msg::kConfigNotches);
  text += " \"";
  text.append(wheels.notchLetters, 26);
  text += "\"\n";
  for (int r = 0; r < kLibraryReflectors; ++r) {
    // 0 is model D's, 3 and 4 the thin ones of the M4.
    const std::string name = r == 0 ? std::string(Text(Msg::kConfigReflectorModelD))
                             : r < 3
                                 ? std::string(kReflectorLetters[r])
                                 : FormatMessage(Msg::kConfigReflectorThin,
                                                 {MessageArgument::Plain(kReflectorLetters[r])});
    text += FormatMessage(Msg::kConfigReflector, {plain(std::to_string(r)), plain(name)});
    text += " \"";
    text.append(wheels.reflectorWiring[r], 26);
    text += "\"\n";
  }
  return text;
}

void ReadTableLine(const char* line, std::size_t length, char (&entry)[26]) {
  std::size_t i = 0;
  while (i < length && line[i] != '"' && static_cast<unsigned char>(line[i]) >= 32) ++i;
  if (i >= length) return;
  ++i;
  for (std::size_t k = 0; k < 26 && i < length; ++k, ++i) {
    char ch = line[i];
    if (static_cast<unsigned char>(ch) < 32) break;
    entry[k] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
}

void ReadWheelConfig(ByteSource& source, WheelSet& wheels) {
  char line[kConfigLineSize];
  int dataLines = 0;
  bool ended = false;
  while (!ended) {
    // One line: up to a line feed, carriage returns dropped, at most
    // kConfigLineSize characters (the rest counts as the next line).
    std::size_t length = 0;
    bool sawAnything = false;
    for (;;) {
      int ch = source.Next();
      if (ch < 0) {
        ended = true;
        break;
      }
      sawAnything = true;
      if (ch == '\n') break;
      if (ch == '\r') continue;
      line[length++] = static_cast<char>(ch);
      if (length == kConfigLineSize) break;
    }
    if (!sawAnything || length == 0 || line[0] == '#') continue;
    ++dataLines;
    if (char* table = TableOfDataLine(wheels, dataLines)) {
      char entry[26];
      std::memcpy(entry, table, 26);
      ReadTableLine(line, length, entry);
      std::memcpy(table, entry, 26);
    }
  }
}

void LoadWheelSet(const char* programPath, WheelSet& wheels, bool& configRead) {
  const std::string name = FindConfigFile(programPath != nullptr ? programPath : "");
  configRead = false;
  if (name.empty()) {
    wheels = BuiltInWheelSet();
    return;
  }
  wheels = WheelSet{};
  static TextFile file;  // its buffer stays off the stack
  AssignBuffer(file);
  OpenRead(file, name.c_str());
  FileSource source(file);
  ReadWheelConfig(source, wheels);
  CloseFile(file);
  // A file without a single wiring (empty, comments only: what a failed
  // "--print-config > file" leaves) would give a machine that enciphers
  // nothing, its plaintext passed off as ciphertext.
  const auto blank = [](const char(&table)[26]) {
    for (char c : table)
      if (c != '\0') return false;
    return true;
  };
  bool anyWiring = false;
  for (int w = 1; w <= kLibraryWheels; ++w) anyWiring = anyWiring || !blank(wheels.wheelWiring[w]);
  if (!anyWiring) ReportAndEnd(1, Msg::kConfigNoWiring, {MessageArgument::Name(name.c_str())});
  configRead = true;
}

}  // namespace tromlex
