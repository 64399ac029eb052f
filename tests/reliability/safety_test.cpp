// Batch runs that must never lose a file: targets that are sources, shared
// targets, links, FIFOs, pipes, stop signals and limits. Each case builds its
// files in a scratch directory, runs the real program (through bash, for
// pipes and limits) and checks every byte of every file before and after.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The table leaves the trailing fields of most cases at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tromlex::testing {
namespace {

// Whether a wait channel is one of these places (or names one in part).
bool IsOneOf(const std::string& at, const std::vector<std::string>& places) {
  for (const std::string& place : places)
    if (!at.empty() && Contains(at, place)) return true;
  return false;
}

const std::vector<std::string> kWriteWait = {"pipe_write"};
const std::vector<std::string> kOpenWait = {"wait_for_partner", "fifo_open"};
const std::vector<std::string> kTerminalReadWait = {"wait_woken", "n_tty_read"};

// Text enough to fill any pipe many times over.
std::string BigText() {
  std::string text;
  while (text.size() < (1u << 20)) text += "Der Feind greift im Morgengrauen an. Wetter klar.\n";
  return text;
}

const std::string kBig = BigText();
// Waits for the first 100 ms of a second of the wall clock.
const std::string kEarlyInASecond = "until (( 10#$(date +%N) < 100000000 )); do sleep 0.01; done; ";
const std::string kShort = "Geheim\n";

struct Case {
  const char* what;
  Files files;        // written first, with a stamp long past
  std::string setup;  // then this bash script, in the directory
  std::string run;    // bash script; $T is the program; its status is the run's
  int status;
  std::string inErrors;  // part of stderr ("" : stderr empty)
  // Names whose bytes may change or appear; every other file must stay as
  // it was, and no other file may appear.
  std::vector<std::string> written;
  std::function<void(const ScratchDir&, const ProgramResult&)> check;
  int signal = 0;                   // sent once the program waits at one of:
  std::vector<std::string> waitIn;  // kernel wait places
  bool stdinTerminal = false;       // standard input a terminal nobody types on
};

// The ciphertext of a whole source, from a run of its own.
std::string EncipheredAlone(const std::string& text, const std::string& options = "") {
  ScratchDir dir;
  dir.Write("S.TXT", text);
  RunSpec request;
  request.args = {"-ZS.EMA", "S.TXT"};
  if (!options.empty()) request.args.insert(request.args.begin(), options);
  request.cwd = dir.path();
  RunProgram(request);
  return dir.Read("S.EMA");
}

// Where two texts part, for a failure message: a printed difference of
// texts of a megabyte (as EXPECT_EQ gives) would take gigabytes.
std::string Differs(const std::string& got, const std::string& wanted) {
  std::size_t at = 0;
  while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
  return std::to_string(got.size()) + " bytes, not " + std::to_string(wanted.size()) +
         "; from byte " + std::to_string(at) + ": \"" + got.substr(at, 40) + "\" for \"" +
         wanted.substr(at, 40) + "\"";
}

bool IsPrefixOf(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0;
}

TEST(BatchSafety, NoRunLosesAFile) {
  ::setenv("T", ProgramBinary(), 1);
  const std::string shortCipher = EncipheredAlone(kShort);
  const std::string bigCipher = EncipheredAlone(kBig);
  ASSERT_FALSE(shortCipher.empty());
  ASSERT_GT(bigCipher.size(), 65536u);
  const std::string longName(256, 'n');  // a name part longer than the system takes

  const std::vector<Case> cases = {
      // Targets that are sources: refused before anything is written.
      {"common target is the source",
       {{"brief.txt", kShort}},
       "",
       "exec $T -Zbrief.txt brief.txt",
       2,
       "dieselbe Datei"},
      {"common target is a link to the source",
       {{"brief.txt", kShort}},
       "ln -s brief.txt l.EMA",
       "exec $T -Zl.EMA brief.txt",
       2,
       "dieselbe Datei"},
      {"common target is a hard link of the source",
       {{"brief.txt", kShort}},
       "ln brief.txt h.EMA",
       "exec $T -Zh.EMA brief.txt",
       2,
       "dieselbe Datei"},
      {"derived target is a link to its source",
       {{"brief.txt", kShort}},
       "ln -s brief.txt brief.EMA",
       "exec $T -Z brief.txt",
       2,
       "dieselbe Datei"},
      {"derived target is another source of the pattern",
       {{"MEMO.EMA", "ALTE CHIFFRE\n"}, {"MEMO.TXT", kShort}},
       "",
       "exec $T -Z '*'",
       2,
       "Quelldatei dieses Laufs"},
      {"derived target is another source named later",
       {{"MEMO.EMA", "ALTE CHIFFRE\n"}, {"MEMO.TXT", kShort}},
       "",
       "exec $T -Z MEMO.EMA MEMO.TXT",
       2,
       "Quelldatei dieses Laufs"},
      {"derived target is a hard link to another source named later",
       {{"a.txt", kShort}, {"b.txt", "Anderes\n"}},
       "ln b.txt a.EMA",
       "exec $T -Z a.txt b.txt",
       2,
       "Quelldatei dieses Laufs"},
      {"derived target is a link to another source of the pattern",
       {{"a.txt", kShort}, {"b.txt", "Anderes\n"}},
       "ln -s b.txt a.EMA",
       "exec $T -Z '*.txt'",
       2,
       "Quelldatei dieses Laufs"},
      {"screen output appended to its own source",
       {{"b.txt", kShort}},
       "",
       "exec $T b.txt >>b.txt",
       2,
       "Standardausgabe ist eine Quelldatei"},
      {"the header appended to a source",
       {{"c.txt", kShort}},
       "",
       "exec $T -Zx.EMA c.txt >>c.txt",
       2,
       "Standardausgabe ist eine Quelldatei"},
      {"standard input named twice, a common target named before",
       {{"q.EMA", "KOSTBAR\n"}, {"s.txt", kShort}},
       "",
       "exec $T -Zq.EMA - - <s.txt",
       2,
       "nur einmal"},
      {"numbered target is a source",
       {{"x.txt", kShort}, {"x.002", "ZWEI\n"}},
       "",
       "exec $T -Z3 x.txt x.002",
       2,
       "dieselbe Datei"},
      {"the first numbered target is a source",
       {{"x.txt", kShort}, {"x.001", "EINS\n"}},
       "",
       "exec $T -Z3 x.txt x.001",
       2,
       "dieselbe Datei"},
      {"the last numbered target is a source",
       {{"x.txt", kShort}, {"x.003", "DREI\n"}},
       "",
       "exec $T -Z3 x.txt x.003",
       2,
       "dieselbe Datei"},
      {"a source just past the numbered targets",
       {{"x.txt", kShort}, {"x.004", "VIER\n"}},
       "",
       "exec $T -Z3 x.txt x.004",
       0,
       "",
       {"x.001", "x.002", "x.003"},
       [&](const ScratchDir& d, const ProgramResult&) { EXPECT_EQ(d.Read("x.001"), shortCipher); }},
      // Target names: the extension is looked for in the last part of the
      // path only, so a dot in a directory's name never makes a name.
      {"a numbered name without a dot in a directory with one",
       {{"in.d/X", kShort}, {"in.001", "ALT\n"}},
       "",
       "exec $T -Z1 in.d/X",
       0,
       "",
       {"in.d/X.001"},
       [&](const ScratchDir& d, const ProgramResult&) {
         EXPECT_EQ(d.Read("in.d/X.001"), shortCipher);
       }},
      {"a name beside its source without a dot in a directory with one",
       {{"in.d/X", kShort}, {"in.EMA", "ALT\n"}},
       "",
       "exec $T -Z in.d/X",
       0,
       "",
       {"in.d/X.EMA"}},
      {"a match of a pattern in a directory with a dot",
       {{"in.d/X", kShort}, {"in.EMA", "ALT\n"}},
       "",
       "exec $T -Z 'in.d/*'",
       0,
       "",
       {"in.d/X.EMA"}},
      {"numbered names after the last dot",
       {{"a.b.c", kShort}},
       "",
       "exec $T -Z2 a.b.c",
       0,
       "",
       {"a.b.001", "a.b.002"}},
      // One target per source, never one target twice.
      {"the extension follows the last dot",
       {{"report.v2.txt", kShort}, {"report.v3.txt", kShort}},
       "",
       "exec $T -Z 'report.*'",
       0,
       "",
       {"report.v2.EMA", "report.v3.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) {
         EXPECT_EQ(d.Read("report.v2.EMA"), shortCipher);
         EXPECT_EQ(d.Read("report.v3.EMA").size(), shortCipher.size());
       }},
      // A target written by the run is never read back as a source: read
      // while it is written, it would grow for ever (here up to a size
      // limit of 2 MiB, twice its text).
      {"the common target named as a later source",
       {{"big.txt", kBig}},
       "",
       "ulimit -f 4096; exec $T -ZOUT.EMA big.txt OUT.EMA",
       0,
       "",
       {"OUT.EMA"},
       [&](const ScratchDir& d, const ProgramResult& r) {
         EXPECT_TRUE(d.Read("OUT.EMA") == bigCipher) << Differs(d.Read("OUT.EMA"), bigCipher);
         EXPECT_TRUE(Contains(r.out, "bersprungen: OUT.EMA")) << r.out;
       }},
      {"a name given twice",
       {{"a.txt", kShort}},
       "",
       "exec $T -Z a.txt a.txt",
       1,
       "\"a.txt\" wird \xC3\xBC"
       "bersprungen",
       {"a.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) { EXPECT_EQ(d.Read("a.EMA"), shortCipher); }},
      {"two sources with one base name",
       {{"memo.orig", kShort}, {"memo.txt", "Anderes\n"}},
       "",
       "exec $T -Z 'memo.*'",
       1,
       "ist schon aus \"memo.orig\"",
       {"memo.EMA"},
       [&](const ScratchDir& d, const ProgramResult& r) {
         EXPECT_EQ(d.Read("memo.EMA"), shortCipher);
         EXPECT_TRUE(Contains(r.err, "\"memo.txt\"")) << r.err;
       }},
      // Targets that are not regular files.
      {"a FIFO target nobody opens, SIGINT",
       {{"big.txt", kBig}},
       "mkfifo OUT.EMA",
       "exec $T -ZOUT.EMA big.txt",
       130,
       "",
       {},
       nullptr,
       SIGINT,
       kOpenWait},
      {"a FIFO target whose reader is idle, SIGTERM",
       {{"big.txt", kBig}},
       "mkfifo OUT.EMA; (exec sleep 20 <>OUT.EMA) & echo $! >holder",
       "exec $T -ZOUT.EMA big.txt",
       143,
       "",
       {"holder"},
       [&](const ScratchDir& d, const ProgramResult&) {
         // What the FIFO holds is the beginning of the ciphertext.
         const int fd = ::open((d / "OUT.EMA").c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(fd, 0);
         std::string held;
         char buffer[65536];
         for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) held.append(buffer, n);
         ::close(fd);
         EXPECT_FALSE(held.empty());
         EXPECT_TRUE(IsPrefixOf(held, bigCipher));
         ::kill(std::atoi(d.Read("holder").c_str()), SIGKILL);
       },
       SIGTERM,
       kWriteWait},
      {"a FIFO target whose reader is idle, SIGHUP",
       {{"big.txt", kBig}},
       "mkfifo OUT.EMA; (exec sleep 20 <>OUT.EMA) & echo $! >holder",
       "exec $T -ZOUT.EMA big.txt",
       129,
       "",
       {"holder"},
       [](const ScratchDir& d, const ProgramResult&) {
         ::kill(std::atoi(d.Read("holder").c_str()), SIGKILL);
       },
       SIGHUP,
       kWriteWait},
      {"standard output as the target, its reader gone",
       {{"big.txt", kBig}},
       "",
       "$T -Z/dev/stdout big.txt | head -c 20 >/dev/null; exit ${PIPESTATUS[0]}",
       141,
       ""},
      {"/dev/null as a target closed by a later Z",
       {{"src.txt", kShort}},
       "",
       "exec $T -Z/dev/null -Zx.EMA src.txt",
       0,
       "",
       {"x.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) { EXPECT_EQ(d.Read("x.EMA"), shortCipher); }},
      // Stop signals while output waits.
      {"screen output into a pipe nobody reads, SIGINT",
       {{"big.txt", kBig}},
       "",
       "exec $T big.txt > >(exec sleep 20)",
       130,
       "",
       {},
       nullptr,
       SIGINT,
       kWriteWait},
      {"screen output into a pipe nobody reads, SIGQUIT",
       {{"big.txt", kBig}},
       "",
       "exec $T big.txt > >(exec sleep 20)",
       131,
       "",
       {},
       nullptr,
       SIGQUIT,
       kWriteWait},
      {"standard output closed over many sources",
       {},
       "for i in $(seq 100 399); do echo Text $i >s$i.txt; done",
       "$T -Z '*.txt' | head -n 1 >/dev/null; exit ${PIPESTATUS[0]}",
       141,
       "",
       {"*.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) {
         // Every target holds what was enciphered into it: a whole text, or
         // the beginning of the one the run stopped in.
         for (int i = 100; i < 400; ++i) {
           const std::string name = "s" + std::to_string(i) + ".EMA";
           if (!d.Exists(name)) continue;
           const std::string bytes = d.Read(name);
           EXPECT_LE(bytes.size(), 10u) << name;
           for (char ch : bytes) EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || ch == '\r' || ch == '\n');
         }
       }},
      {"a file size limit",
       {{"big.txt", kBig}},
       "",
       "ulimit -f 50; exec $T -Zlim.EMA big.txt",
       1,
       "Fehler beim Schreiben \"lim.EMA\": File too large",
       {"lim.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) {
         const std::string bytes = d.Read("lim.EMA");
         EXPECT_GT(bytes.size(), 0u);
         EXPECT_TRUE(IsPrefixOf(bytes, bigCipher));
       }},
      // The search.
      {"entries that cannot be examined are passed over",
       {{"ok.txt", kShort}},
       "ln -s /etc/passwd/x bad.txt; ln -s " + std::string(300, 'x') +
           " long.txt; mkdir closed; chmod 0 closed; ln -s closed/x acc.txt",
       "exec $T -Z '*.txt'",
       0,
       "",
       {"ok.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) {
         EXPECT_EQ(d.Read("ok.EMA"), shortCipher);
       }},
      {"a typed name in a directory that may not be listed",
       {{"d/x.txt", kShort}},
       "chmod 711 d",
       "exec $T -Z d/x.txt",
       0,
       "",
       {"d/x.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) {
         EXPECT_EQ(d.Read("d/x.EMA"), shortCipher);
       }},
      {"files written just before the run are taken",
       {},
       "echo Eins >part1.txt; echo Zwei >part2.txt; echo Drei >part3.txt",
       "exec $T -Z 'part*.txt'",
       0,
       "",
       {"part1.EMA", "part2.EMA", "part3.EMA"}},
      {"a further match modified after the run began is not taken, and said so",
       {{"p1.txt", kShort}, {"p2.txt", kShort}},
       "touch -d '+1 hour' p2.txt",
       "exec $T -Z 'p*.txt'",
       0,
       "Hinweis: \"p2.txt\" wird \xC3\xBC"
       "bergangen: nach dem Start des Laufs ge\xC3\xA4ndert",
       {"p1.EMA"}},
      // The stamp rule to the nanosecond: a match stamped in the second the
      // run starts in, before or after the start. The run starts early in a
      // second, so that the stamps and the start share it.
      {"a further match stamped earlier in the second of the start is taken",
       {{"p1.txt", kShort}, {"p2.txt", kShort}},
       "",
       kEarlyInASecond + "touch -d @$(date +%s).000000001 p2.txt; exec $T -Z 'p*.txt'",
       0,
       "",
       {"p1.EMA", "p2.EMA"}},
      {"a further match stamped later in the second of the start is not taken",
       {{"p1.txt", kShort}, {"p2.txt", kShort}},
       "",
       kEarlyInASecond + "touch -d @$(date +%s).999999999 p2.txt; exec $T -Z 'p*.txt'",
       0,
       "Hinweis: \"p2.txt\" wird \xC3\xBC"
       "bergangen: nach dem Start des Laufs ge\xC3\xA4ndert",
       {"p1.EMA"}},
      {"'*.' takes the names without an extension",
       {{"c", kShort}, {"d.txt", kShort}},
       "",
       "exec $T -Z '*.'",
       0,
       "",
       {"c.EMA"}},
      // Messages.
      {"a target that cannot be created ends the per-file line first",
       {{"x.txt", kShort}},
       "mkdir x.EMA",
       "exec $T -Z x.txt",
       1,
       "Fehler beim Anlegen \"x.EMA\"",
       {},
       [](const ScratchDir&, const ProgramResult& r) {
         ASSERT_FALSE(r.out.empty());
         EXPECT_EQ(r.out.back(), '\n');
         EXPECT_TRUE(Contains(r.out, "Bearbeite x.txt\n")) << r.out;
       }},
      // A standard descriptor the run was started without is never the
      // number a target gets: nothing meant for the screen or for standard
      // error lands in a target, and no target is read as standard input.
      {"standard output closed",
       {{"s.txt", kShort}, {"OUT.EMA", "ALT\n"}},
       "",
       "exec $T -ZOUT.EMA s.txt >&-",
       0,
       "",
       {"OUT.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) {
         EXPECT_EQ(d.Read("OUT.EMA"), shortCipher);
       }},
      {"standard output closed, the text meant for it",
       {{"s.txt", kShort}},
       "",
       "exec $T s.txt >&-",
       1,
       "Fehler beim Schreiben \"Standardausgabe\"",
       {}},
      {"standard output closed, the filter",
       {},
       "",
       "echo abc | $T >&-",
       1,
       "Fehler beim Schreiben \"Standardausgabe\"",
       {}},
      {"standard error closed",
       {{"s.txt", kShort}},
       "",
       "exec $T --quiet -ZOUT.EMA nix.txt s.txt 2>&-",
       1,
       "",
       {"OUT.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) {
         EXPECT_EQ(d.Read("OUT.EMA"), shortCipher);
       }},
      {"standard input closed",
       {},
       "",
       "exec $T -ZOUT.EMA <&-",
       1,
       "Fehler beim Lesen \"Standardeingabe\"",
       {"OUT.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) { EXPECT_EQ(d.Read("OUT.EMA"), ""); }},
      {"standard output fails",
       {{"s.txt", kShort}},
       "",
       "exec $T s.txt >/dev/full",
       1,
       "No space left on device (errno 28)"},
      {"a Z name longer than the system takes",
       {{"s.txt", kShort}},
       "",
       "exec $T -Z" + longName + " s.txt",
       2,
       "l\xC3\xA4nger"},
      {"a target that another run is writing",
       {{"s.txt", kShort}, {"OUT.EMA", "ALT\n"}},
       "exec 9>>OUT.EMA; flock -n 9 && (exec sleep 20 9>>OUT.EMA <&-) & sleep 0.2",
       "exec 9>&-; exec $T -ZOUT.EMA s.txt",
       1,
       "gerade von einem anderen Lauf"},
      // Descriptors and streams.
      {"standard output is the common target",
       {{"a.txt", kShort}},
       "",
       "exec $T -ZALL.EMA '*.txt' >ALL.EMA",
       2,
       "Standardausgabe ist eine Zieldatei",
       {"ALL.EMA"},
       [](const ScratchDir& d, const ProgramResult&) { EXPECT_EQ(d.Read("ALL.EMA"), ""); }},
      {"standard output is the target beside the source",
       {{"c.txt", kShort}, {"c.EMA", "ALT\n"}},
       "",
       "exec $T -Z c.txt >>c.EMA",
       2,
       "Standardausgabe ist eine Zieldatei"},
      {"the target named /dev/stdout, into a file and through a pipe",
       {{"x.txt", kShort}},
       "",
       "$T -Z/dev/stdout x.txt >out && $T -Z/dev/stdout x.txt | cat >piped && cmp out piped",
       0,
       "",
       {"out", "piped"},
       [&](const ScratchDir& d, const ProgramResult&) {
         EXPECT_TRUE(Contains(d.Read("out"), "Bearbeite x.txt"));
         EXPECT_TRUE(Contains(d.Read("out"), shortCipher));
       }},
      // Stops and starts.
      {"stopped while the configuration is read",
       {{"x.txt", kShort}, {"old.ema", "KOSTBAR\n"}},
       "",
       "TROMLEX_CONFIG=/dev/stdin exec $T -Zold.ema x.txt",
       130,
       "",
       {},
       nullptr,
       SIGINT,
       kTerminalReadWait,
       true},
      {"a configuration that never ends",
       {{"x.txt", kShort}, {"old.ema", "KOSTBAR\n"}},
       "",
       "TROMLEX_CONFIG=/dev/zero exec $T -Zold.ema x.txt",
       1,
       "l\xC3\xA4nger als 65536 Bytes"},
      // Traps a user walks into.
      {"a configuration without a wiring",
       {{"x.txt", kShort}, {"old.ema", "KOSTBAR\n"}, {"leer.cfg", "# leer\n"}},
       "",
       "TROMLEX_CONFIG=leer.cfg exec $T -Zold.ema x.txt",
       1,
       "\"leer.cfg\" enth\xC3\xA4lt keine Walzenverdrahtung"},
      {"a configuration with wirings for model D's wheels alone, M3 chosen",
       {{"x.txt", kShort},
        {"old.ema", "KOSTBAR\n"},
        // Lines 1-8 (the M3's wheels) blank, 9 and 10 wired.
        {"d.cfg",
         "\"\n\"\n\"\n\"\n\"\n\"\n\"\n\"\n"
         "\"LEYJVCNIXWPBQMDRTAKZGFUHOS\n\"FSOKANUERHMBTIYCWLQPZXVGJD\n"}},
       "",
       "TROMLEX_CONFIG=d.cfg exec $T -M3 -Zold.ema x.txt",
       1,
       "\"d.cfg\" enth\xC3\xA4lt keine Walzenverdrahtung f\xC3\xBCr M3"},
      {"--help with a Z option",
       {{"brief.txt", kShort}},
       "",
       "exec $T --help -Zbrief.txt brief.txt >/dev/null",
       0,
       ""},
      {"--version with a Z option",
       {{"brief.txt", kShort}},
       "",
       "exec $T --version -Zbrief.txt >/dev/null",
       0,
       ""},
      {"-version with one dash",
       {{"brief.txt", kShort}},
       "",
       "exec $T -version -Zbrief.txt brief.txt",
       2,
       "gemeint ist wohl \"--version\""},
      {"-quiet with one dash",
       {{"brief.txt", kShort}},
       "",
       "exec $T -quiet -Zbrief.txt brief.txt",
       2,
       "gemeint ist wohl \"--quiet\""},
      {"-print-config with one dash",
       {{"brief.txt", kShort}},
       "",
       "exec $T -print-config -Zbrief.txt brief.txt",
       2,
       "gemeint ist wohl \"--print-config\""},
      {"a hidden file named in full",
       {{".notiz.txt", kShort}},
       "",
       "exec $T -Z .notiz.txt",
       0,
       "",
       {".notiz.EMA"},
       [&](const ScratchDir& d, const ProgramResult&) {
         EXPECT_EQ(d.Read(".notiz.EMA"), shortCipher);
       }},
      {"a Z name with a longer extension",
       {{"b.txt", kShort}},
       "",
       "exec $T -Zsecret.data b.txt >/dev/null",
       0,
       "\"secret.dat\" (drei Zeichen nach dem Punkt); \"a\" wird als Optionen gelesen",
       {"secret.dat"}},
      // A target that exists: replaced by default, refused with --no-clobber
      // before anything is written, kept as NAME~ with --backup.
      {"deciphering beside the original replaces it by default",
       {{"BRIEF.TXT", "Original\n"}},
       "$T -ZBRIEF.EMA BRIEF.TXT >/dev/null",
       "exec $T -Z BRIEF.EMA >/dev/null",
       0,
       "",
       {"BRIEF.TXT"}},
      {"--no-clobber refuses a target beside the source that exists",
       {{"BRIEF.TXT", "Original\n"}},
       "$T -ZBRIEF.EMA BRIEF.TXT >/dev/null",
       "exec $T --no-clobber -Z BRIEF.EMA",
       1,
       "Die Zieldatei gibt es schon (--no-clobber): \"BRIEF.TXT\""},
      {"--no-clobber refuses a common target that exists",
       {{"s.txt", kShort}, {"OUT.EMA", "ALT\n"}},
       "",
       "exec $T --no-clobber -ZOUT.EMA s.txt",
       1,
       "(--no-clobber): \"OUT.EMA\""},
      {"--no-clobber refuses a numbered target that exists",
       {{"x.txt", kShort}, {"x.002", "ZWEI\n"}},
       "",
       "exec $T --no-clobber -Z3 x.txt",
       1,
       "(--no-clobber): \"x.002\""},
      {"--backup keeps the target that exists as NAME~",
       {{"BRIEF.TXT", "Original\n"}},
       "$T -ZBRIEF.EMA BRIEF.TXT >/dev/null",
       "exec $T --backup -Z BRIEF.EMA >/dev/null",
       0,
       "",
       {"BRIEF.TXT", "BRIEF.TXT~"},
       [](const ScratchDir& d, const ProgramResult&) {
         EXPECT_EQ(d.Read("BRIEF.TXT~"), "Original\n");
         EXPECT_EQ(d.Read("BRIEF.TXT"), "ORIGINAL\r\n");
       }},
      {"--backup keeps a common target that exists",
       {{"s.txt", kShort}, {"OUT.EMA", "ALT\n"}},
       "",
       "exec $T --backup -ZOUT.EMA s.txt >/dev/null",
       0,
       "",
       {"OUT.EMA", "OUT.EMA~"},
       [&](const ScratchDir& d, const ProgramResult&) {
         EXPECT_EQ(d.Read("OUT.EMA~"), "ALT\n");
         EXPECT_EQ(d.Read("OUT.EMA"), shortCipher);
       }},
      {"--no-clobber and --backup together",
       {{"s.txt", kShort}, {"OUT.EMA", "ALT\n"}},
       "",
       "exec $T --no-clobber --backup -ZOUT.EMA s.txt",
       2,
       "schlie\xC3\x9F"
       "en einander aus"},
      // Option words have no length limit (the 81-character cut, which took
      // the words after it, is gone): the -h after a long word acts.
      {"an option word of 85 characters is read whole",
       {},
       "",
       "exec $T -" + std::string(85, 'X') + " -h",
       0,
       "",
       {},
       [](const ScratchDir&, const ProgramResult& r) {
         EXPECT_TRUE(Contains(r.out, "Reflektor")) << r.out;
       }},
      // Over 81 characters of option words: the same settings in another
      // order give the same ciphertext (a cut would take other settings).
      {"a long M4 setting with UKW-D and the Uhr is read whole",
       {{"s.txt", kShort}},
       "",
       "$T -M4 -UDBOAKCTDVEPFNGLHMIJQWRYSXUZ -WC456 -RABCD -GWXYZ -A1QWER -D "
       "-S27ATBLDFGJHMNWOPQYRZVX -ZONE.EMA s.txt >/dev/null && "
       "$T -S27ATBLDFGJHMNWOPQYRZVX -D -A1QWER -GWXYZ -RABCD -WC456 "
       "-UDBOAKCTDVEPFNGLHMIJQWRYSXUZ -M4 -ZTWO.EMA s.txt >/dev/null && cmp ONE.EMA TWO.EMA",
       0,
       "",
       {"ONE.EMA", "TWO.EMA"}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    for (const auto& [name, bytes] : c.files) {
      dir.Write(name, bytes);
      dir.Backdate(name);
    }
    if (!c.setup.empty()) {
      RunSpec setup;
      setup.program = "/bin/bash";
      setup.args = {"-c", c.setup};
      setup.cwd = dir.path();
      const ProgramResult made = RunProgram(setup);
      ASSERT_EQ(made.status, 0) << made.err;
    }
    const Files before = dir.Snapshot();

    RunSpec request;
    request.program = "/bin/bash";
    request.args = {"-c", c.run};
    request.cwd = dir.path();
    // Every run ends in a moment, long before the helpers that hold its
    // pipes (20 s): one still going after 5 s waits for something that will
    // not come.
    request.timeoutSeconds = 5;
    request.stdinTerminal = c.stdinTerminal;
    if (c.signal != 0) {
      // Both waits are bounded and say what went wrong: a run that waits
      // elsewhere, or does not end on the signal, fails at once.
      request.whileRunning = [&](pid_t pid, const std::function<std::string()>&) {
        const std::string place = AwaitWait(pid, c.waitIn, 10);
        if (!IsOneOf(place, c.waitIn)) {
          ADD_FAILURE() << "the run should wait in " << c.waitIn.front() << ", but "
                        << (place.empty() ? "never waited" : "waits in " + place);
          ::kill(pid, SIGKILL);
          return std::string();
        }
        ::kill(pid, c.signal);
        if (!WaitUntil([&] { return HasEnded(pid); }, 3)) {
          ADD_FAILURE() << "the run did not end within 3 s of the signal; it waits in "
                        << WaitChannel(pid);
          ::kill(pid, SIGKILL);
        }
        return std::string();
      };
    }
    const ProgramResult r = RunProgram(request);
    EXPECT_FALSE(r.timedOut) << HowItEnded(r);
    // Every way out is the program's own, so that it keeps what it wrote.
    EXPECT_FALSE(r.killed) << HowItEnded(r);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.inErrors.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_TRUE(Contains(r.err, c.inErrors)) << r.err;
    }
    const Files after = dir.Snapshot();
    const auto mayChange = [&](const std::string& name) {
      for (const std::string& w : c.written) {
        if (w == name) return true;
        if (w == "*.EMA" && name.size() > 4 && name.compare(name.size() - 4, 4, ".EMA") == 0)
          return true;
      }
      return false;
    };
    for (const auto& [name, bytes] : before) {
      if (mayChange(name)) continue;
      ASSERT_TRUE(after.count(name) != 0) << name << " is gone";
      EXPECT_TRUE(after.at(name) == bytes)
          << name << " was changed: " << Differs(after.at(name), bytes);
    }
    for (const auto& [name, bytes] : after)
      if (before.count(name) == 0) {
        EXPECT_TRUE(mayChange(name)) << name << " was written";
      }
    for (const std::string& w : c.written)
      if (w != "*.EMA" && w != "holder") {
        EXPECT_TRUE(after.count(w) != 0) << w << " is missing";
      }
    if (c.check) c.check(dir, r);
  }
}

// A target that another process holds a lock on is refused, whatever kind
// of lock it holds, and left byte for byte as it was.
TEST(BatchSafety, ALockedTargetIsLeftAlone) {
  for (const int kind : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(kind == LOCK_SH ? "a shared lock" : "an exclusive lock");
    ScratchDir dir;
    dir.Write("s.txt", kShort);
    dir.Write("OUT.EMA", "ALT\n");
    const int holder = ::open((dir / "OUT.EMA").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, kind | LOCK_NB), 0);
    RunSpec request;
    request.args = {"-ZOUT.EMA", "s.txt"};
    request.cwd = dir.path();
    request.timeoutSeconds = 3;  // a run that waits for the lock is given up
    const ProgramResult r = RunProgram(request);
    ::close(holder);
    EXPECT_EQ(r.status, 1) << HowItEnded(r) << "\n" << r.err;
    EXPECT_TRUE(Contains(r.err, "gerade von einem anderen Lauf geschrieben: \"OUT.EMA\"")) << r.err;
    EXPECT_EQ(dir.Read("OUT.EMA"), "ALT\n");
  }
}

// Two runs into one target at the same time: the second is refused while the
// first holds it, and the target holds the first run's text alone.
TEST(BatchSafety, TwoRunsIntoOneTarget) {
  ScratchDir dir;
  dir.Write("OUT.EMA", "ALT\n");
  dir.Write("b.txt", "Der zweite Lauf hat mehr Text als der erste\n");
  RunSpec first;
  first.args = {"-ZOUT.EMA", "-"};
  first.cwd = dir.path();
  first.timeoutSeconds = 10;
  ProgramResult second;
  first.whileRunning = [&](pid_t, const std::function<std::string()>&) {
    // The first run empties its target once it holds it, then waits for its
    // standard input.
    if (!WaitUntil([&] { return dir.Read("OUT.EMA").empty(); }, 5)) {
      ADD_FAILURE() << "the first run never emptied its target";
      return std::string();
    }
    RunSpec other;
    other.args = {"-ZOUT.EMA", "b.txt"};
    other.cwd = dir.path();
    other.timeoutSeconds = 3;
    second = RunProgram(other);
    return std::string("AAAAA\n");
  };
  const ProgramResult r = RunProgram(first);
  EXPECT_EQ(r.status, 0) << HowItEnded(r) << "\n" << r.err;
  EXPECT_EQ(second.status, 1) << HowItEnded(second) << "\n" << second.err;
  EXPECT_TRUE(Contains(second.err, "gerade von einem anderen Lauf")) << second.err;
  EXPECT_EQ(dir.Read("OUT.EMA"), "BDZGO\r\n");
}

}  // namespace
}  // namespace tromlex::testing
