#include "driver/batch.h"

#include "driver/message_key.h"
#include "engine/fastpath.h"
#include "engine/machine.h"
#include "options/banner.h"
#include "options/options.h"
#include "runtime/services.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tromlex {

namespace {

constexpr std::size_t kMaxText = kTextSize - 1;
constexpr std::uint16_t kMaxNumberedTargets = 999;

struct FileId {
  std::uint64_t device, inode;
};

struct Stamp {
  std::uint16_t date = 0, time = 0;
};

// Everything one batch run keeps between its files.
struct BatchRun {
  BatchRun(Session& s, Console& c, const CommandLine& l) : session(s), console(c), line(l) {}
  Session& session;
  Console& console;
  const CommandLine& line;
  bool numbered = false;   // numbered targets, all from the first file found
  bool perSource = false;  // one target beside each source
  std::size_t digitPlace = 0;
  Stamp startStamp;
  bool startTaken = false;
  int filesDone = 0;
  // Targets this run has written: never read back as sources, whatever
  // their stamps say (a name typed without wildcards is taken whatever its
  // stamp). One entry per target, so memory grows with the number of files,
  // never with their size.
  std::vector<FileId> written;
};

// Both live for the whole run and carry a buffer each.
TextFile sourceFile;
// The trace-free tables of the text loop, rebuilt by itself when the machine's
// settings change.
FastPath fastPath;
TextFile probeFile;

[[noreturn]] void Refuse(const char* message) {
  std::fprintf(stderr, "%s: %s\n", ProgramName(), message);
  EndProgram(2);
}

// POSIX names may hold blanks, so a name ends at its terminator only.
std::size_t TextLength(const char* text) { return strnlen(text, kMaxText); }

bool HasWildcards(const char* text) {
  return std::strchr(text, '*') != nullptr || std::strchr(text, '?') != nullptr;
}

// Index of the first "." at or after from, or the end of the text.
std::size_t ExtensionStart(const char* text, std::size_t from) {
  std::size_t end = TextLength(text);
  for (std::size_t i = from; i < end; ++i)
    if (text[i] == '.') return i;
  return end;
}

bool IsTypedName(const char* name) { return !HasWildcards(name + DirectoryLength(name)); }

// A name typed without wildcards stands for one file. The search matches it
// without regard to case, so where brief.txt and brief.TXT both exist it is
// the one spelt as typed that is meant; otherwise the first that matches.
bool FindTypedName(const char* name, DirEntry& entry) {
  if (!ReadFirstEntry(name, entry)) return false;
  const DirEntry first = entry;
  const char* typed = name + DirectoryLength(name);
  do {
    if (std::strcmp(entry.name, typed) == 0) return true;
  } while (ReadNextEntry(entry));
  entry = first;
  return true;
}

bool FindFirst(const char* name, DirEntry& entry) {
  return IsTypedName(name) ? FindTypedName(name, entry) : ReadFirstEntry(name, entry);
}

bool FindNext(const char* name, DirEntry& entry) {
  return !IsTypedName(name) && ReadNextEntry(entry);
}

bool IsEarlier(const DirEntry& entry, Stamp stamp) {
  return entry.date < stamp.date || (entry.date == stamp.date && entry.time < stamp.time);
}

void RememberWritten(BatchRun& run, const TextFile& target) {
  run.written.push_back(FileId{target.device, target.inode});
}

bool WasWritten(const BatchRun& run, std::uint64_t device, std::uint64_t inode) {
  for (const FileId& id : run.written)
    if (id.device == device && id.inode == inode) return true;
  return false;
}

// Whether path names the same file as the one found (links included), so
// that creating it would empty the source before it is read.
bool IsSameFile(const char* path, const DirEntry& entry) {
  if (!FileExists(path)) return false;
  OpenRead(probeFile, path);
  bool same = probeFile.device == entry.device && probeFile.inode == entry.inode;
  CloseFile(probeFile);
  return same;
}

[[noreturn]] void RefuseSelfTarget(const char* target, const DirEntry& entry) {
  std::fprintf(stderr, "%s: Zieldatei und Quelldatei sind dieselbe Datei: \"", ProgramName());
  WriteEscaped(stderr, target);
  std::fprintf(stderr, "\" (Quelle \"");
  WriteEscaped(stderr, entry.path);
  std::fprintf(stderr, "\")\n");
  EndProgram(2);
}

[[noreturn]] void RefuseLongTarget(const char* stemSource, std::size_t stemLength,
                                   const char* extension) {
  char name[kTextSize + 8] = {};
  std::size_t length = stemLength < kTextSize ? stemLength : kTextSize;
  std::memcpy(name, stemSource, length);
  std::memcpy(name + length, extension, std::strlen(extension));
  RefusePath("Der Name der Zieldatei w\xC3\xA4re l\xC3\xA4nger als 81 Zeichen:", name);
}

// Everything that would stop the run part-way is checked here, before the
// first file is written: target names that do not fit, numbered names that
// cannot be formed, a target that is its own source. The directory search
// itself refuses found paths that do not fit.
void CheckBeforeWriting(BatchRun& run) {
  RunOptions& options = run.session.run;
  if (run.numbered && options.targetCount > kMaxNumberedTargets) {
    char message[120];
    std::snprintf(message, sizeof message,
                  "Es gehen h\xC3\xB6"
                  "chstens %u nummerierte Zieldateien (.001 bis .999), nicht %u.",
                  static_cast<unsigned>(kMaxNumberedTargets),
                  static_cast<unsigned>(options.targetCount));
    Refuse(message);
  }
  if (!run.numbered && !run.perSource) {
    // Only the found paths matter; the search refuses any that do not fit.
    int cursor = 1;
    DirEntry entry;
    for (const char* name = NextSourceName(run.line, cursor); name != nullptr;
         name = NextSourceName(run.line, cursor)) {
      if (!FindFirst(name, entry)) continue;
      while (FindNext(name, entry)) {
      }
    }
    return;
  }
  int cursor = 1;
  DirEntry entry;
  for (const char* name = NextSourceName(run.line, cursor); name != nullptr;
       name = NextSourceName(run.line, cursor)) {
    if (!FindFirst(name, entry)) continue;
    const std::size_t dirLength = DirectoryLength(name);
    if (run.numbered) {
      char target[kTextSize];
      std::size_t digitPlace = 0;
      if (!NumberedBaseName(name, dirLength, target, digitPlace))
        RefuseLongTarget(name, ExtensionStart(name, dirLength), ".001");
      if (HasWildcards(target))
        RefusePath(
            "Nummerierte Zieldateien entstehen aus dem Namen, wie er eingegeben wurde; "
            "er darf kein * und kein ? enthalten:",
            name);
      for (unsigned k = 1; k <= options.targetCount; ++k) {
        NextNumberedName(target, digitPlace);
        if (IsSameFile(target, entry)) RefuseSelfTarget(target, entry);
      }
      return;  // the repetition uses the first file found only
    }
    do {
      char target[kTextSize];
      const std::size_t pathDirLength = DirectoryLength(entry.path);
      if (!DeriveTargetName(entry.path, pathDirLength, target))
        RefuseLongTarget(entry.path, ExtensionStart(entry.path, pathDirLength), ".EMA");
      if (IsSameFile(target, entry)) RefuseSelfTarget(target, entry);
    } while (FindNext(name, entry));
  }
}

void WriteHeader(BatchRun& run) {
  Console& console = run.console;
  const int n = static_cast<int>(kBannerLength) - 1;
  console.WriteLine();
  console.WriteChar('\xDA');
  console.WriteRepeated('\xC4', n);
  console.WriteChar('\xBF');
  console.WriteLine();
  console.WriteChar('\xB3');
  console.WriteString(kBanner.data(), static_cast<std::size_t>(n));
  console.WriteChar('\xB3');
  console.WriteLine();
  console.WriteChar('\xC0');
  console.WriteRepeated('\xC4', n);
  console.WriteChar('\xD9');
  console.WriteLine();
  if (run.session.configRead) WriteTextLine(console, "Config-Datei gelesen.");
  console.WriteLine();
  WriteSettingsReport(console, run.session.machine, run.session.run);
  console.WriteLine();
  console.WriteString("Quelldatei   : <");
  console.WriteString(run.line.sourcePattern);
  console.WriteString(">");
  console.WriteLine();
  console.WriteLine();
}

// Ctrl-C and the like end a batch run between two letters: what is written
// so far is kept, and the status tells the signal.
void StopIfAsked(BatchRun& run) {
  int signal = PendingStopSignal();
  if (signal == 0) return;
  RunOptions& options = run.session.run;
  if (!options.toTarget) run.console.WriteLine();
  if (IsOpen(options.targetFile)) CloseFile(options.targetFile);
  if (IsOpen(sourceFile)) CloseFile(sourceFile);
  EndProgram(128 + signal);
}

// Without debug mode nothing reads the trace line, so the text loop takes
// the source a buffer at a time through the fast path, straight from the
// source's buffer: into the target's buffer, or onto the screen in one piece.
// What it writes is what the letter-by-letter loop writes.
void EncipherTextFast(BatchRun& run) {
  Session& session = run.session;
  RunOptions& options = session.run;
  // As much of the source at a time as its cipher (a line feed gives two
  // characters) has room for in the target's buffer, which is written out
  // first when it has room for less than kPiece of source.
  constexpr std::size_t kPiece = 8 * 1024;
  static char spare[kFileBufferSize];  // for the screen, and a target that is not open
  const unsigned char* bytes = nullptr;
  for (std::size_t n; (n = ReadSpan(sourceFile, bytes)) > 0;) {
    while (n > 0) {
      std::size_t room = 0;
      char* to = nullptr;
      if (options.toTarget) to = WriteRoom(options.targetFile, 2 * kPiece, room);
      if (to == nullptr) {
        to = spare;
        room = sizeof spare;
      }
      std::size_t take = options.toTarget ? room / 2 : room;
      if (take > n) take = n;
      const std::size_t length =
          EncipherText(fastPath, session.machine, bytes, take, to, options.toTarget);
      if (!options.toTarget) {
        run.console.WriteRun(to, length);
      } else if (to != spare) {
        CommitWrite(options.targetFile, length);
      }
      SkipRead(sourceFile, take);
      bytes += take;
      n -= take;
    }
    StopIfAsked(run);
  }
}

void EncipherText(BatchRun& run) {
  Session& session = run.session;
  RunOptions& options = session.run;
  if (!options.debug) {
    EncipherTextFast(run);
    return;
  }
  for (;;) {
    int ch = ReadChar(sourceFile);
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    if (options.toTarget && ch == '\n') WriteLineEnd(options.targetFile);
    if (ch == kEndOfFile) break;
    if (ch >= 'A' && ch <= 'Z') {
      Word out = PressKey(session.machine, session.trace, LetterIndex(static_cast<char>(ch)));
      EmitLetter(session, run.console, IndexLetter(out));
    }
    StopIfAsked(run);
  }
}

void ProcessSource(BatchRun& run, const DirEntry& entry) {
  Session& session = run.session;
  RunOptions& options = session.run;
  Console& console = run.console;

  if (options.singleTarget && run.filesDone > 0) WriteLineEnd(options.targetFile);
  const std::size_t dirLength = DirectoryLength(entry.path);
  OpenRead(sourceFile, entry.path);
  AssignBuffer(sourceFile);
  console.WriteString("Bearbeite ");
  console.WriteString(entry.name);
  if (options.debug && !options.toTarget) {
    console.WriteLine();
    console.WriteString("Taste... (# beendet)");
  }
  if (run.numbered || run.perSource) {
    if (run.numbered) {
      NextNumberedName(options.targetName, run.digitPlace);
    } else if (!DeriveTargetName(entry.path, dirLength, options.targetName)) {
      // Checked before the first file; a name can only grow if the file
      // system changed meanwhile.
      RefuseLongTarget(entry.path, ExtensionStart(entry.path, dirLength), ".EMA");
    }
    CreateFile(options.targetFile, options.targetName);
    AssignBuffer(options.targetFile);
    RememberWritten(run, options.targetFile);
    console.WriteString(" --> ");
    console.WriteString(options.targetName);
  }
  console.WriteLine();
  if (options.autoKeyMode != 0) ApplyMessageKey(session, console);
  EncipherText(run);
  if (!options.toTarget) {
    console.WriteLine();
  } else if (!options.singleTarget) {
    CloseFile(options.targetFile);
  }
  CloseFile(sourceFile);
  ++run.filesDone;
  StopIfAsked(run);  // also between files without letters
}

// A name typed without wildcards that is passed over is said so on the
// screen; the further matches of a pattern are passed over silently, as the
// stamp rule does.
void ReportPassedOver(BatchRun& run, const DirEntry& entry) {
  run.console.WriteString(
      "\x9A"
      "bersprungen: ");
  run.console.WriteString(entry.name);
  run.console.WriteString(" (in diesem Lauf geschriebene Zieldatei)");
  run.console.WriteLine();
}

void ReportNotFound(BatchRun& run, const char* name) {
  if (run.line.sourceCount <= 1) {
    WriteTextLine(run.console, "Fehler: Quelldatei nicht gefunden.");
    return;
  }
  run.console.WriteString("Fehler: Quelldatei nicht gefunden: <");
  run.console.WriteString(name);
  run.console.WriteString(">");
  run.console.WriteLine();
}

}  // namespace

std::size_t DirectoryLength(const char* pattern) {
  std::size_t end = TextLength(pattern);
  std::size_t length = 0;
  for (std::size_t i = 0; i < end; ++i)
    if (pattern[i] == '/') length = i + 1;
  return length;
}

bool DeriveTargetName(const char* sourcePath, std::size_t dirLength,
                      char (&targetName)[kTextSize]) {
  const std::size_t p = ExtensionStart(sourcePath, dirLength);
  if (p + 4 > kMaxText) return false;
  const char* q = sourcePath + p;
  const bool enciphered = TextLength(q) >= 4 && q[0] == '.' && (q[1] == 'E' || q[1] == 'e') &&
                          (q[2] == 'M' || q[2] == 'm') && (q[3] == 'A' || q[3] == 'a');
  std::memmove(targetName, sourcePath, p);
  std::memcpy(targetName + p, enciphered ? ".TXT" : ".EMA", 4);
  targetName[p + 4] = '\0';
  return true;
}

bool NumberedBaseName(const char* pattern, std::size_t dirLength, char (&targetName)[kTextSize],
                      std::size_t& digitPlace) {
  const std::size_t p = ExtensionStart(pattern, dirLength);
  if (p + 4 > kMaxText) return false;
  std::memmove(targetName, pattern, p);
  std::memcpy(targetName + p, ".000", 4);
  targetName[p + 4] = '\0';
  digitPlace = p + 3;
  return true;
}

void NextNumberedName(char (&targetName)[kTextSize], std::size_t digitPlace) {
  if (digitPlace < 2 || digitPlace >= kMaxText) return;
  for (std::size_t k = 0; k < 3; ++k) {
    char& digit = targetName[digitPlace - k];
    if (digit < '9') {
      ++digit;
      return;
    }
    digit = '0';
  }
}

void WriteTraceToTarget(Session& session) {
  const TraceLine& trace = session.trace;
  for (std::size_t i = 0; i < 40 && i < trace.length && trace.text[i] != '\0'; ++i)
    WriteChar(session.run.targetFile, trace.text[i]);
}

void EmitLetter(Session& session, Console& console, char letter) {
  RunOptions& options = session.run;
  if (options.toTarget) {
    if (!options.debug) {
      WriteChar(options.targetFile, letter);
    } else {
      WriteTraceToTarget(session);
      WriteLineEnd(options.targetFile);
    }
    return;
  }
  if (!options.debug) {
    console.WriteChar(letter);
    return;
  }
  const std::size_t length = session.trace.length < 40 ? session.trace.length : 40;
  console.WriteString(session.trace.text, length);
  console.WriteLine();
  WaitForKey(console);
}

int RunBatch(Session& session, Console& console, const CommandLine& line) {
  SeedRandom();
  RunOptions& options = session.run;
  BatchRun run(session, console, line);
  run.numbered = options.toTarget && !options.singleTarget && options.targetCount > 0;
  run.perSource = options.toTarget && !options.singleTarget && options.targetCount == 0;
  CheckBeforeWriting(run);
  WriteHeader(run);
  if (options.singleTarget && IsOpen(options.targetFile)) RememberWritten(run, options.targetFile);

  int missing = 0;
  int cursor = 1;
  DirEntry entry;
  for (const char* name = NextSourceName(line, cursor); name != nullptr;
       name = NextSourceName(line, cursor)) {
    if (!FindFirst(name, entry)) {
      ReportNotFound(run, name);
      ++missing;
      continue;
    }
    if (!run.startTaken) {
      FileStampNow(run.startStamp.date, run.startStamp.time);
      run.startTaken = true;
    }
    const bool typedName = IsTypedName(name);
    if (run.numbered) {
      NumberedBaseName(name, DirectoryLength(name), options.targetName, run.digitPlace);
      for (; options.targetCount > 0; --options.targetCount) ProcessSource(run, entry);
      break;
    }
    bool first = true;
    do {
      if (WasWritten(run, entry.device, entry.inode)) {
        if (typedName) ReportPassedOver(run, entry);
      } else if (first || IsEarlier(entry, run.startStamp)) {
        ProcessSource(run, entry);
      }
      first = false;
    } while (FindNext(name, entry));
  }
  if (options.singleTarget && IsOpen(options.targetFile)) CloseFile(options.targetFile);
  return missing > 0 ? 1 : 0;
}

}  // namespace tromlex
