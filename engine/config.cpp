#include "engine/config.h"

#include "runtime/file.h"
#include "runtime/services.h"

#include <cstring>

namespace tromlex {

namespace {

char* TableOfDataLine(WheelSet& wheels, int dataLine) {
  if (dataLine >= 1 && dataLine <= 13) return wheels.wheelWiring[dataLine];
  if (dataLine == 14) return wheels.notchLetters;
  if (dataLine >= 15 && dataLine <= 19) return wheels.reflectorWiring[dataLine - 15];
  return nullptr;
}

class FileSource : public ByteSource {
 public:
  explicit FileSource(TextFile& file) : file_(file) {}
  int Next() override { return ReadChar(file_); }

 private:
  TextFile& file_;
};

}  // namespace

bool ConfigFileName(char (&path)[kPathSize]) {
  std::size_t length = strnlen(path, kPathSize - 1);
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i < length; ++i)
    if (path[i] == '/') nameStart = i + 1;
  std::size_t cut = length;
  for (std::size_t i = nameStart; i < length; ++i) {
    if (path[i] == '.') {
      cut = i;
      break;
    }
  }
  if (cut + 4 > kPathSize - 1) return false;
  std::memcpy(path + cut, ".CFG", 4);
  path[cut + 4] = '\0';
  return true;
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
  char name[kPathSize] = {};
  std::size_t length = strnlen(programPath, kPathSize);
  if (length < kPathSize) std::memcpy(name, programPath, length);
  if (length >= kPathSize || !ConfigFileName(name))
    RefusePath("Der Pfad der Config-Datei passt nicht in 81 Zeichen:", programPath);
  configRead = false;
  if (!FileExists(name)) {
    wheels = BuiltInWheelSet();
    return;
  }
  wheels = WheelSet{};
  static TextFile file;  // its 64 KiB buffer stays off the stack
  AssignBuffer(file);
  OpenRead(file, name);
  FileSource source(file);
  ReadWheelConfig(source, wheels);
  CloseFile(file);
  configRead = true;
}

}  // namespace tromlex
