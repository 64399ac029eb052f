#include "driver/batch.h"

#include "driver/message_key.h"
#include "driver/operator.h"
#include "engine/fastpath.h"
#include "engine/mechanism.h"
#include "options/banner.h"
#include "options/options.h"
#include "runtime/messages.h"
#include "runtime/services.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tromlex {

namespace {

constexpr std::size_t kMaxText = kTextSize - 1;
constexpr std::uint16_t kMaxNumberedTargets = 999;

struct FileId {
  std::uint64_t device, inode;
  bool operator<(const FileId& other) const {
    return device < other.device || (device == other.device && inode < other.inode);
  }
  bool operator==(const FileId& other) const {
    return device == other.device && inode == other.inode;
  }
};

FileId IdOf(const DirEntry& entry) { return FileId{entry.device, entry.inode}; }

// The sources of the run, listed once before any file is written: the
// checks before writing and the run itself read the same list, so no
// directory is listed twice. A name that matched nothing is looked up again
// at its turn (an earlier file of the run may have written it).
struct SourceName {
  const char* name;
  std::size_t first = 0, count = 0;  // its matches in SourceSet::entries
};

struct SourceSet {
  bool listed = false;
  Moment start;  // the moment the run started, for the stamp rule
  std::vector<SourceName> names;
  std::vector<DirEntry> entries;
  std::vector<FileId> ids;  // of every entry, sorted
  bool readsStandardInput = false;
};

SourceSet sources;

// Everything one batch run keeps between its files.
struct BatchRun {
  BatchRun(Session& s, Console& c, const CommandLine& l) : session(s), console(c), line(l) {}
  Session& session;
  Console& console;
  const CommandLine& line;
  bool numbered = false;   // numbered targets, all from the first file found
  bool perSource = false;  // one target beside each source
  std::size_t digitPlace = 0;
  int filesDone = 0;
  bool quiet = false;         // no header, report or per-file lines
  bool filter = false;        // standard input to standard output, the text alone
  bool sharedTarget = false;  // a source was passed over for another's target
  // Targets this run has written: never read back as sources, whatever
  // their stamps say, and never written twice. One entry per target, so
  // memory grows with the number of files, never with their size.
  // Each is kept with the source it was written from.
  std::map<FileId, std::string> written;
};

// Both live for the whole run and carry a buffer each.
TextFile sourceFile;
// The trace-free tables of the text loop, rebuilt by itself when the machine's
// settings change.
FastPath fastPath;

[[noreturn]] void Refuse(Msg message, MessageArguments arguments = {}) {
  ReportAndEnd(2, message, arguments);
}

// POSIX names may hold blanks, so a name ends at its terminator only.
std::size_t TextLength(const char* text) { return strnlen(text, kMaxText); }

bool HasWildcards(const char* text) {
  return std::strchr(text, '*') != nullptr || std::strchr(text, '?') != nullptr;
}

// Where the extension of the name part (from `from` on) begins: its last
// ".", unless that is the name's first character; the end when it has none.
std::size_t ExtensionStart(const char* text, std::size_t from) {
  const std::size_t end = TextLength(text);
  for (std::size_t i = end; i > from + 1; --i)
    if (text[i - 1] == '.') return i - 1;
  return end;
}

bool IsTypedName(const char* name) { return !HasWildcards(name + DirectoryLength(name)); }

bool IsStandardInput(const char* name) { return std::strcmp(name, "-") == 0; }

bool FindFirst(const char* name, DirEntry& entry) {
  if (IsStandardInput(name)) {
    entry = DirEntry{};
    std::memcpy(entry.name, "-", 2);
    std::memcpy(entry.path, "-", 2);
    // Taken whatever its stamp, as a typed name is.
    return StandardInputIdentity(entry.device, entry.inode);
  }
  return IsTypedName(name) ? FindNamedFile(name, entry) : ReadFirstEntry(name, entry);
}

bool FindNext(const char* name, DirEntry& entry) {
  return !IsStandardInput(name) && !IsTypedName(name) && ReadNextEntry(entry);
}

bool IsSource(FileId id);

// What no settings could make work is refused before the options are read,
// so before any target is created.
void RefuseWhatNoRunCanDo() {
  int standardInputs = 0;
  for (const SourceName& source : sources.names)
    if (IsStandardInput(source.name)) ++standardInputs;
  sources.readsStandardInput = standardInputs > 0;
  if (standardInputs > 1) Refuse(Msg::kStdinTwice);
  // The screen output, or the header and the per-file lines, would be
  // written into a source while it is read ("tromlex x >> x" grows x for
  // ever).
  FileId out{};
  if (StandardOutputFileIdentity(out.device, out.inode) && IsSource(out))
    Refuse(Msg::kStdoutIsSource);
}

void ListSources(const CommandLine& line) {
  sources = SourceSet{};
  sources.listed = true;
  sources.start = MomentNow();
  int cursor = 1;
  DirEntry entry;
  const char* implied = line.standardInputImplied ? "-" : nullptr;
  for (const char* name = implied != nullptr ? implied : NextSourceName(line, cursor);
       name != nullptr; name = implied != nullptr ? nullptr : NextSourceName(line, cursor)) {
    SourceName source{name, sources.entries.size(), 0};
    if (FindFirst(name, entry)) {
      bool first = true;
      do {
        // The first match is taken whatever its stamp; the further ones only
        // when they were there before the run began.
        if (first || ModifiedBefore(entry, sources.start)) {
          sources.entries.push_back(entry);
          sources.ids.push_back(IdOf(entry));
        }
        first = false;
      } while (FindNext(name, entry));
    }
    source.count = sources.entries.size() - source.first;
    sources.names.push_back(source);
  }
  std::sort(sources.ids.begin(), sources.ids.end());
  RefuseWhatNoRunCanDo();
}

bool IsSource(FileId id) { return std::binary_search(sources.ids.begin(), sources.ids.end(), id); }

const DirEntry* SourceWithId(FileId id) {
  for (const DirEntry& entry : sources.entries)
    if (IdOf(entry) == id) return &entry;
  return nullptr;
}

// The source a target of this run was written from, or nullptr.
const std::string* FindWritten(const BatchRun& run, FileId id) {
  const auto found = run.written.find(id);
  return found != run.written.end() ? &found->second : nullptr;
}

void RememberWritten(BatchRun& run, const TextFile& target, const char* source) {
  // A device, a FIFO or a socket is never a source to pass over.
  if (IsStream(target)) return;
  run.written.emplace(FileId{target.device, target.inode}, source);
}

[[noreturn]] void RefuseLongTarget(const char* stemSource, std::size_t stemLength,
                                   const char* extension) {
  char name[kTextSize + 8] = {};
  std::size_t length = stemLength < kTextSize ? stemLength : kTextSize;
  std::memcpy(name, stemSource, length);
  std::memcpy(name + length, extension, std::strlen(extension));
  RefusePath(Msg::kTargetNameTooLong, name);
}

[[noreturn]] void RefuseSourceAsTarget(const char* target, FileId id, const char* from) {
  const DirEntry* source = SourceWithId(id);
  const auto sourcePath = MessageArgument::Name(source != nullptr ? source->path : target);
  if (from == nullptr || (source != nullptr && std::strcmp(from, source->path) == 0))
    Refuse(Msg::kTargetIsSource, {MessageArgument::Name(target), sourcePath});
  Refuse(Msg::kTargetOfIsSource,
         {MessageArgument::Name(from), MessageArgument::Name(target), sourcePath});
}

// Stops the run before anything is written when target names one of the
// run's sources (links followed): creating it would empty that source.
// from is the source the target was named after, if any.
void RefuseIfSource(const char* target, const char* from) {
  FileId id{};
  if (FileIdentity(target, id.device, id.inode) && IsSource(id))
    RefuseSourceAsTarget(target, id, from);
}

// Whether the file with this identity is a source only under the name
// target itself, and only after place k of the run's order: no link, no
// hard link, no earlier turn.
bool OnlyLaterUnderItsOwnName(FileId id, const char* target, std::size_t k) {
  for (std::size_t i = 0; i < sources.entries.size(); ++i) {
    const DirEntry& entry = sources.entries[i];
    if (!(IdOf(entry) == id)) continue;
    if (i <= k || std::strcmp(entry.path, target) != 0) return false;
  }
  return true;
}

bool IsEncipheredName(const char* path);

// Targets beside their sources, followed through the run in its order. A
// target that is another source empties that source before it is read,
// and is refused, with one exception kept from the first releases:
// enciphering X.TXT over the file X.EMA itself, whose turn is still to come
// (as in "X.TXT X.EMA"), writes the ciphertext the run exists to write, and
// X.EMA is then passed over at its turn as a target of this run. Through a
// link to another source it is refused like every other case.
void CheckTargetsBesideSources() {
  std::set<FileId> passedOver;
  for (std::size_t k = 0; k < sources.entries.size(); ++k) {
    const DirEntry& entry = sources.entries[k];
    if (passedOver.count(IdOf(entry)) != 0) continue;
    char target[kTextSize];
    const std::size_t pathDirLength = DirectoryLength(entry.path);
    if (!DeriveTargetName(entry.path, pathDirLength, target))
      RefuseLongTarget(entry.path, ExtensionStart(entry.path, pathDirLength), ".EMA");
    FileId id{};
    if (!FileIdentity(target, id.device, id.inode) || !IsSource(id)) continue;
    if (IsEncipheredName(target) && OnlyLaterUnderItsOwnName(id, target, k)) {
      passedOver.insert(id);
      continue;
    }
    RefuseSourceAsTarget(target, id, entry.path);
  }
}

// Everything that would stop the run part-way is checked here, before the
// first file is written: target names that do not fit, numbered names that
// cannot be formed, a target that is one of the run's sources. The
// directory search itself refuses found paths that do not fit; a common
// target was checked when its option named it.
void CheckBeforeWriting(BatchRun& run) {
  RunOptions& options = run.session.run;
  if (run.numbered && options.targetCount > kMaxNumberedTargets) {
    Refuse(Msg::kNumberedTooMany, {MessageArgument::Number(kMaxNumberedTargets),
                                   MessageArgument::Number(options.targetCount)});
  }
  if (run.perSource) CheckTargetsBesideSources();
  if (!run.numbered) return;
  // Numbered targets: the repetition uses the first file found only.
  for (const SourceName& source : sources.names) {
    if (source.count == 0) continue;
    const char* name = source.name;
    const std::size_t dirLength = DirectoryLength(name);
    char target[kTextSize];
    std::size_t digitPlace = 0;
    if (!NumberedBaseName(name, dirLength, target, digitPlace))
      RefuseLongTarget(name, ExtensionStart(name, dirLength), ".001");
    if (HasWildcards(target)) RefusePath(Msg::kNumberedWildcards, name);
    for (unsigned k = 1; k <= options.targetCount; ++k) {
      NextNumberedName(target, digitPlace);
      RefuseIfSource(target, nullptr);
    }
    return;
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
  // The banner without its last blank fills the box.
  std::string banner = BannerLine();
  banner.pop_back();
  console.WriteText(banner.c_str());
  console.WriteChar('\xB3');
  console.WriteLine();
  console.WriteChar('\xC0');
  console.WriteRepeated('\xC4', n);
  console.WriteChar('\xD9');
  console.WriteLine();
  if (run.session.configRead) WriteMessageLine(console, Msg::kConfigRead);
  console.WriteLine();
  WriteSettingsReport(console, run.session.machine, run.session.run);
  console.WriteLine();
  WriteMessageLine(console, Msg::kReportSource, {MessageArgument::Name(run.line.sourcePattern)});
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

// A target's line ends are carriage return and line feed, a filter's single
// line feeds; on the screen the text's line feeds are dropped.
LineEnds LineEndsOf(const RunOptions& options) {
  if (!options.toTarget) return LineEnds::kNone;
  return options.targetFile.lineFeedOnly ? LineEnds::kLf : LineEnds::kCrLf;
}

// Without debug mode nothing reads the trace line, so the text loop takes
// the source a buffer at a time through the fast path, straight from the
// source's buffer: into the target's buffer, or onto the screen in one piece.
// What it writes is what the letter-by-letter loop writes.
void EncipherSourceFast(BatchRun& run) {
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
          EncipherText(fastPath, session.machine, bytes, take, to, LineEndsOf(options));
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

// The text shaped by the operator's tools: prepared by the operators' rules
// and in groups, or either. The source's line ends are not written: the
// groups make the lines, or a prepared text is one line.
void EncipherShapedText(BatchRun& run) {
  Session& session = run.session;
  RunOptions& options = session.run;
  constexpr std::size_t kPiece = 4 * 1024;
  static char prepared[Preparer::Room(kPiece)];
  static char cipher[Preparer::Room(kPiece)];
  Preparer preparer(run.line.tools.prepare);
  const bool prepare = run.line.tools.prepare != PrepareRules::kNone;
  auto encipher = [&](const unsigned char* letters, std::size_t count) {
    if (options.debug) {
      for (std::size_t i = 0; i < count; ++i) {
        const int ch =
            letters[i] >= 'a' && letters[i] <= 'z' ? letters[i] - ('a' - 'A') : letters[i];
        if (ch < 'A' || ch > 'Z') continue;
        const Word out =
            PressKey(session.machine, session.trace, LetterIndex(static_cast<char>(ch)));
        EmitLetter(session, run.console, IndexLetter(out));
      }
      return;
    }
    const std::size_t length =
        EncipherText(fastPath, session.machine, letters, count, cipher, LineEnds::kNone);
    for (std::size_t i = 0; i < length; ++i) EmitLetter(session, run.console, cipher[i]);
  };
  const unsigned char* bytes = nullptr;
  for (std::size_t n; (n = ReadSpan(sourceFile, bytes)) > 0;) {
    while (n > 0) {
      const std::size_t take = n < kPiece ? n : kPiece;
      if (prepare) {
        encipher(reinterpret_cast<const unsigned char*>(prepared),
                 preparer.Feed(bytes, take, prepared));
      } else {
        encipher(bytes, take);
      }
      SkipRead(sourceFile, take);
      bytes += take;
      n -= take;
      StopIfAsked(run);
    }
  }
  if (prepare)
    encipher(reinterpret_cast<const unsigned char*>(prepared), preparer.Finish(prepared));
  // A target's last line gets its line end here; on the screen the line end
  // written after each file is it.
  if (options.groups.EndText() && options.toTarget && !options.debug)
    WriteLineEnd(options.targetFile);
}

void EncipherSource(BatchRun& run) {
  Session& session = run.session;
  RunOptions& options = session.run;
  if (run.line.tools.ShapeText()) {
    EncipherShapedText(run);
    return;
  }
  if (!options.debug) {
    EncipherSourceFast(run);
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

// A source whose target this run has already written (two sources with one
// base name, a name given twice) is passed over: a target is never written
// twice, and the first one's text is kept.
bool TargetAlreadyWritten(BatchRun& run, const DirEntry& entry, const char* target) {
  FileId id{};
  if (!FileIdentity(target, id.device, id.inode)) return false;
  const std::string* earlier = FindWritten(run, id);
  if (earlier == nullptr) return false;
  Report(Msg::kBatchSharedTarget, {MessageArgument::Name(entry.path), MessageArgument::Name(target),
                                   MessageArgument::Name(earlier->c_str())});
  run.sharedTarget = true;
  return true;
}

void ProcessSource(BatchRun& run, const DirEntry& entry) {
  Session& session = run.session;
  RunOptions& options = session.run;
  Console& console = run.console;

  const std::size_t dirLength = DirectoryLength(entry.path);
  if (run.perSource) {
    if (!DeriveTargetName(entry.path, dirLength, options.targetName)) {
      // Checked before the first file; a name can only grow if the file
      // system changed meanwhile.
      RefuseLongTarget(entry.path, ExtensionStart(entry.path, dirLength), ".EMA");
    }
    if (TargetAlreadyWritten(run, entry, options.targetName)) return;
  }
  if (options.singleTarget && run.filesDone > 0) WriteLineEnd(options.targetFile);
  if (IsStandardInput(entry.path)) {
    OpenStandardInput(sourceFile);
  } else {
    OpenRead(sourceFile, entry.path);
  }
  AssignBuffer(sourceFile);
  if (!run.quiet) {
    WriteMessage(console, Msg::kBatchProcessing, {MessageArgument::Name(entry.name)});
  }
  if (options.debug && !options.toTarget) {
    if (!run.quiet) console.WriteLine();
    WriteMessage(console, Msg::kBatchKeyWait);
  }
  if (run.numbered || run.perSource) {
    if (run.numbered) NextNumberedName(options.targetName, run.digitPlace);
    CreateFile(options.targetFile, options.targetName);
    AssignBuffer(options.targetFile);
    RememberWritten(run, options.targetFile, entry.path);
    if (!run.quiet) {
      console.WriteString(" --> ");
      console.WriteName(options.targetName);
    }
  }
  if (!run.quiet || (options.debug && !options.toTarget)) console.WriteLine();
  // The line shows at once, also through a pipe, whose reader may have gone.
  if (!run.quiet) console.Flush();
  if (options.autoKeyMode != 0) ApplyMessageKey(session, console);
  EncipherSource(run);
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
  if (run.quiet) {
    Report(Msg::kBatchPassedOver, {MessageArgument::Name(entry.name)});
    return;
  }
  WriteMessageLine(run.console, Msg::kBatchPassedOver, {MessageArgument::Name(entry.name)});
}

void ReportNotFound(BatchRun& run, const char* name) {
  if (run.quiet) {
    Report(Msg::kSourceNotFoundName, {MessageArgument::Name(name)});
    return;
  }
  if (run.line.sourceCount <= 1) {
    WriteMessageLine(run.console, Msg::kSourceNotFound);
    return;
  }
  WriteMessageLine(run.console, Msg::kSourceNotFoundScreen, {MessageArgument::Name(name)});
}

}  // namespace

std::size_t DirectoryLength(const char* pattern) {
  std::size_t end = TextLength(pattern);
  std::size_t length = 0;
  for (std::size_t i = 0; i < end; ++i)
    if (pattern[i] == '/') length = i + 1;
  return length;
}

namespace {

// Whether the name part of path has the extension ".EMA", in any case.
bool IsEncipheredName(const char* path) {
  const char* q = path + ExtensionStart(path, DirectoryLength(path));
  return TextLength(q) == 4 && q[0] == '.' && (q[1] == 'E' || q[1] == 'e') &&
         (q[2] == 'M' || q[2] == 'm') && (q[3] == 'A' || q[3] == 'a');
}

}  // namespace

bool DeriveTargetName(const char* sourcePath, std::size_t dirLength,
                      char (&targetName)[kTextSize]) {
  const std::size_t p = ExtensionStart(sourcePath, dirLength);
  if (p + 4 > kMaxText) return false;
  const bool enciphered = IsEncipheredName(sourcePath);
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
  if (!options.debug) {
    const GroupBreak gap = options.groups.BeforeLetter();
    if (options.toTarget) {
      if (gap == GroupBreak::kBlank) WriteChar(options.targetFile, ' ');
      if (gap == GroupBreak::kLineEnd) WriteLineEnd(options.targetFile);
      WriteChar(options.targetFile, letter);
    } else {
      if (gap == GroupBreak::kBlank) console.WriteChar(' ');
      if (gap == GroupBreak::kLineEnd) console.WriteLine();
      console.WriteChar(letter);
    }
    return;
  }
  // Debug mode: the trace line in place of the letter, never in groups.
  if (options.toTarget) {
    WriteTraceToTarget(session);
    WriteLineEnd(options.targetFile);
    return;
  }
  const std::size_t length = session.trace.length < 40 ? session.trace.length : 40;
  console.WriteString(session.trace.text, length);
  console.WriteLine();
  WaitForKey(console);
}

void PrepareSources(const CommandLine& line) { ListSources(line); }

void ForgetSources() { sources = SourceSet{}; }

void RefuseTargetThatIsSource(const char* path) { RefuseIfSource(path, nullptr); }

int RunBatch(Session& session, Console& console, const CommandLine& line) {
  SeedRandom();
  RunOptions& options = session.run;
  BatchRun run(session, console, line);
  run.numbered = options.toTarget && !options.singleTarget && options.targetCount > 0;
  run.perSource = options.toTarget && !options.singleTarget && options.targetCount == 0;
  // The list is the run's own: a later run lists its sources afresh.
  struct Forget {
    ~Forget() { ForgetSources(); }
  } forget;
  if (!sources.listed) ListSources(line);
  if (sources.readsStandardInput) {
    if (run.numbered && options.targetCount > 1) Refuse(Msg::kStdinNumbered);
    if (run.perSource) Refuse(Msg::kStdinNoTargetName);
  }
  // A filter: the text of standard input alone onto standard output, in
  // the form of a target file with single line feeds.
  // ("tromlex < x >> x", which would read its own ciphertext back, was
  // refused with the sources: standard output is then one of them.)
  run.filter = !options.toTarget && sources.names.size() == 1 && sources.readsStandardInput;
  if (run.filter) {
    OpenStandardOutput(options.targetFile);
    options.toTarget = options.singleTarget = true;
  }
  run.quiet = line.quiet || run.filter;
  // Nothing on standard output shows the settings: a drawn basic setting
  // would be lost.
  if (run.quiet && options.basicSettingDrawn) ReportDrawnBasicSetting(session.machine);
  CheckBeforeWriting(run);
  if (!run.quiet) WriteHeader(run);
  if (options.singleTarget && IsOpen(options.targetFile))
    RememberWritten(run, options.targetFile, "");

  int missing = 0;
  if (sources.names.empty()) {
    // Every source name was lost (an option string cut short took it): a
    // pattern that matches nothing, not a run that succeeded.
    ReportNotFound(run, "");
    ++missing;
  }
  DirEntry late;
  for (const SourceName& source : sources.names) {
    const char* name = source.name;
    const DirEntry* matches = sources.entries.data() + source.first;
    std::size_t count = source.count;
    if (count == 0) {
      // Not there when the run began: written by it since (and passed over
      // below), or put there by another program (a source like any).
      if (!FindFirst(name, late)) {
        ReportNotFound(run, name);
        ++missing;
        continue;
      }
      matches = &late;
      count = 1;
    }
    if (run.numbered) {
      NumberedBaseName(name, DirectoryLength(name), options.targetName, run.digitPlace);
      const DirEntry first = matches[0];
      for (; options.targetCount > 0; --options.targetCount) ProcessSource(run, first);
      break;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (FindWritten(run, IdOf(matches[k])) != nullptr) {
        if (IsTypedName(name)) ReportPassedOver(run, matches[k]);
        continue;
      }
      ProcessSource(run, matches[k]);
    }
  }
  if (options.singleTarget && IsOpen(options.targetFile)) CloseFile(options.targetFile);
  return missing > 0 || run.sharedTarget ? 1 : 0;
}

}  // namespace tromlex
