#include "runtime/file.h"

#include "runtime/messages.h"
#include "runtime/services.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tromlex {

namespace {

constexpr unsigned char kCtrlZ = 26;

[[noreturn]] void Fail(Msg operation, const char* name, int error) {
  ReportAndEnd(1, operation,
               {MessageArgument::Name(name), MessageArgument::Plain(std::strerror(error)),
                MessageArgument::Number(error)});
}

// A stop signal that arrived while a call waited ends the run at once: no
// waiting call is restarted after one.
void StopIfSignalled() {
  const int signal = PendingStopSignal();
  if (signal != 0) EndProgram(128 + signal);
}

// The descriptor is given up first so that the cleanup on the way out (which
// may close this file again) finds nothing left to fail on.
[[noreturn]] void FailFile(TextFile& file, Msg operation, int error) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  file.bufferFill = 0;
  file.bufferPos = 0;
  Fail(operation, file.name, error);
}

void Start(TextFile& file, const char* name, bool writing) {
  file.fd = -1;
  file.writing = writing;
  file.atEnd = false;
  file.bufferFill = 0;
  file.bufferPos = 0;
  file.filePos = 0;
  file.device = 0;
  file.inode = 0;
  file.stream = false;
  file.lineFeedOnly = false;
  std::snprintf(file.name, sizeof file.name, "%s", name != nullptr ? name : "");
}

int OpenRetrying(const char* name, int flags) {
  int fd;
  for (;;) {
    fd = ::open(name, flags | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
    // Opening a FIFO for writing waits for its reader.
    StopIfSignalled();
  }
}

// fallbackFlags, when not 0, are tried once more where flags were refused
// for want of permission.
void OpenAs(TextFile& file, const char* name, int flags, bool writing, Msg operation,
            int fallbackFlags = 0) {
  if (IsOpen(file)) CloseFile(file);
  Start(file, name, writing);
  if (name == nullptr) Fail(operation, "", EINVAL);
  int fd = OpenRetrying(name, flags);
  if (fd < 0 && errno == EACCES && fallbackFlags != 0) fd = OpenRetrying(name, fallbackFlags);
  if (fd < 0) Fail(operation, name, errno);
  file.fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailFile(file, operation, errno);
  if (S_ISDIR(st.st_mode)) FailFile(file, operation, EISDIR);
  file.device = static_cast<std::uint64_t>(st.st_dev);
  file.inode = static_cast<std::uint64_t>(st.st_ino);
  file.stream = !S_ISREG(st.st_mode);
}

// After a stop signal a stream (a pipe whose reader has stopped, a FIFO
// nobody reads) gets only what it takes without waiting; the run is ending
// and a second wait would never be interrupted.
void StopWaitingOn(TextFile& file) {
  const int flags = ::fcntl(file.fd, F_GETFL);
  if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags | O_NONBLOCK);
}

void Flush(TextFile& file) {
  std::size_t done = 0;
  bool waitsNoMore = false;
  while (done < file.bufferFill) {
    // A signal can also cut a write short without failing it.
    if (file.stream && !waitsNoMore && PendingStopSignal() != 0) {
      StopWaitingOn(file);
      waitsNoMore = true;
    }
    const ssize_t n = ::write(file.fd, file.buffer + done, file.bufferFill - done);
    if (n < 0) {
      const int error = errno;
      if (error == EINTR && PendingStopSignal() == 0) continue;
      if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) {
        if (!file.stream) continue;  // a regular file keeps every letter
        StopWaitingOn(file);
        if (error == EINTR) continue;
        break;  // the stream takes no more; the run is stopping
      }
      if (error == EPIPE) {
        // The reader has gone: the run ends as for the signal that says so.
        if (PendingStopSignal() == 0) SetPendingStopSignal(SIGPIPE);
        break;
      }
      FailFile(file, Msg::kFileErrorWrite, error);
    }
    if (n == 0) FailFile(file, Msg::kFileErrorWrite, EIO);
    done += static_cast<std::size_t>(n);
  }
  file.filePos += static_cast<std::int64_t>(file.bufferFill);
  file.bufferFill = 0;
}

// Makes sure a byte is waiting in the buffer; false at the physical end.
bool Fill(TextFile& file) {
  if (file.bufferPos < file.bufferFill) return true;
  file.filePos += static_cast<std::int64_t>(file.bufferFill);
  file.bufferFill = 0;
  file.bufferPos = 0;
  for (;;) {
    const ssize_t n = ::read(file.fd, file.buffer, sizeof file.buffer);
    if (n < 0) {
      // A stop signal ends the text here; the caller ends the run.
      if (errno == EINTR) {
        if (PendingStopSignal() != 0) return false;
        continue;
      }
      FailFile(file, Msg::kFileErrorRead, errno);
    }
    file.bufferFill = static_cast<std::size_t>(n);
    return n > 0;
  }
}

// The next character without taking it, or kEndOfFile.
int Peek(TextFile& file) {
  if (!IsOpen(file) || file.writing) return kEndOfFile;
  if (file.atEnd) return kEndOfFile;
  if (!Fill(file) || file.buffer[file.bufferPos] == kCtrlZ) {
    file.atEnd = true;
    return kEndOfFile;
  }
  return file.buffer[file.bufferPos];
}

}  // namespace

bool FileExists(const char* name) {
  struct stat st {};
  return name != nullptr && ::stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

// The buffer is part of the record, so there is nothing left to hand out.
void AssignBuffer(TextFile& file) { (void)file; }

void OpenRead(TextFile& file, const char* name) {
  // The search took only ordinary files, but a name can be replaced by a FIFO
  // before it is opened, and a FIFO without a writer would block the run for
  // ever: the open never waits, and a FIFO is refused.
  OpenAs(file, name, O_RDONLY | O_NONBLOCK, false, Msg::kFileErrorOpen);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) FailFile(file, Msg::kFileErrorOpen, errno);
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) FailFile(file, Msg::kFileErrorOpen, EINVAL);
  const int flags = ::fcntl(file.fd, F_GETFL);
  if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    FailFile(file, Msg::kFileErrorOpen, errno);
  }
}

[[noreturn]] void RefuseLockedTarget(TextFile& file) {
  ::close(file.fd);
  file.fd = -1;
  ReportAndEnd(1, Msg::kFileLocked, {MessageArgument::Name(file.name)});
}

void CreateFile(TextFile& file, const char* name) {
  constexpr Msg kOperation = Msg::kFileErrorCreate;
  struct stat st {};
  if (name != nullptr && ::stat(name, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A FIFO or a device: written as a stream. Read-write would make this
    // run a reader of its own pipe, and cutting it means nothing.
    OpenAs(file, name, O_WRONLY, true, kOperation);
    if (!file.stream) FailFile(file, kOperation, EAGAIN);  // replaced meanwhile
    return;
  }
  // Read-write, so that Back can read what the target holds through this
  // handle; an existing file that may be written but not read is still a
  // target, written as before (only reading it back would then fail). The
  // file is emptied only once the lock is held, so a file that another run
  // is writing is left alone.
  OpenAs(file, name, O_RDWR | O_CREAT, true, kOperation, O_WRONLY | O_CREAT);
  if (file.stream) {
    // The name turned into a FIFO or a device after it was looked at.
    ::close(file.fd);
    file.fd = -1;
    OpenAs(file, name, O_WRONLY, true, kOperation);
    return;
  }
  int rc;
  do {
    rc = ::flock(file.fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno == EWOULDBLOCK) RefuseLockedTarget(file);
  // A file system without locks still takes the target, unlocked.
  do {
    rc = ::ftruncate(file.fd, 0);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) FailFile(file, kOperation, errno);
}

namespace {

// The standard descriptors are duplicated, so that closing the file never
// closes them under the rest of the program.
void OpenStandard(TextFile& file, int standardFd, bool writing, const char* name, Msg operation) {
  if (IsOpen(file)) CloseFile(file);
  Start(file, name, writing);
  const int fd = ::fcntl(standardFd, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) Fail(operation, name, errno);
  file.fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailFile(file, operation, errno);
  file.device = static_cast<std::uint64_t>(st.st_dev);
  file.inode = static_cast<std::uint64_t>(st.st_ino);
  file.stream = !S_ISREG(st.st_mode);
}

}  // namespace

void OpenStandardInput(TextFile& file) {
  OpenStandard(file, STDIN_FILENO, false, Text(Msg::kStandardInput), Msg::kFileErrorOpen);
}

void OpenStandardOutput(TextFile& file) {
  OpenStandard(file, STDOUT_FILENO, true, Text(Msg::kStandardOutput), Msg::kFileErrorCreate);
  file.lineFeedOnly = true;
}

bool StandardInputIdentity(std::uint64_t& device, std::uint64_t& inode) {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return false;
  device = static_cast<std::uint64_t>(st.st_dev);
  inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

bool StandardOutputFileIdentity(std::uint64_t& device, std::uint64_t& inode) {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  device = static_cast<std::uint64_t>(st.st_dev);
  inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

void CloseQuietly(TextFile& file) {
  if (!IsOpen(file)) return;
  if (file.writing) {
    if (file.stream) StopWaitingOn(file);
    std::size_t done = 0;
    while (done < file.bufferFill) {
      const ssize_t n = ::write(file.fd, file.buffer + done, file.bufferFill - done);
      if (n < 0 && errno == EINTR && !file.stream) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  ::close(file.fd);
  file.fd = -1;
  file.bufferFill = 0;
  file.bufferPos = 0;
}

void CloseFile(TextFile& file) {
  if (!IsOpen(file)) return;
  if (file.writing) Flush(file);
  const int fd = file.fd;
  file.fd = -1;
  // After close, the descriptor is gone whatever it returns (also on EINTR),
  // so it is never retried; any error there may mean lost data.
  if (::close(fd) != 0) Fail(Msg::kFileErrorClose, file.name, errno);
  file.bufferFill = 0;
  file.bufferPos = 0;
}

bool IsOpen(const TextFile& file) { return file.fd >= 0; }

int ReadChar(TextFile& file) {
  const int ch = Peek(file);
  if (ch != kEndOfFile) ++file.bufferPos;
  return ch;
}

std::size_t ReadSpan(TextFile& file, const unsigned char*& bytes) {
  bytes = file.buffer + file.bufferPos;
  if (Peek(file) == kEndOfFile) return 0;
  bytes = file.buffer + file.bufferPos;
  const std::size_t waiting = file.bufferFill - file.bufferPos;
  const void* stop = std::memchr(bytes, kCtrlZ, waiting);
  return stop != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - bytes)
                         : waiting;
}

void SkipRead(TextFile& file, std::size_t count) {
  if (!IsOpen(file) || file.writing) return;
  const std::size_t waiting = file.bufferFill - file.bufferPos;
  file.bufferPos += count < waiting ? count : waiting;
}

bool ReadLine(TextFile& file, char* line, std::size_t size) {
  if (line == nullptr || size == 0) return false;
  std::size_t length = 0;
  line[0] = '\0';
  if (Peek(file) == kEndOfFile) return false;
  for (;;) {
    const int ch = Peek(file);
    if (ch == kEndOfFile) break;
    if (ch == '\n') {
      ++file.bufferPos;
      break;
    }
    if (ch == '\r') {
      ++file.bufferPos;
      continue;
    }
    if (length + 1 >= size) break;  // the rest of a long line waits for the next call
    line[length++] = static_cast<char>(ch);
    ++file.bufferPos;
  }
  line[length] = '\0';
  return true;
}

void WriteChar(TextFile& file, char ch) {
  if (!IsOpen(file) || !file.writing) return;
  if (file.bufferFill == sizeof file.buffer) Flush(file);
  file.buffer[file.bufferFill++] = static_cast<unsigned char>(ch);
}

void WriteBytes(TextFile& file, const char* bytes, std::size_t count) {
  if (!IsOpen(file) || !file.writing || bytes == nullptr) return;
  while (count > 0) {
    if (file.bufferFill == sizeof file.buffer) Flush(file);
    std::size_t room = sizeof file.buffer - file.bufferFill;
    if (room > count) room = count;
    std::memcpy(file.buffer + file.bufferFill, bytes, room);
    file.bufferFill += room;
    bytes += room;
    count -= room;
  }
}

char* WriteRoom(TextFile& file, std::size_t atLeast, std::size_t& room) {
  room = 0;
  if (!IsOpen(file) || !file.writing) return nullptr;
  if (atLeast > sizeof file.buffer) atLeast = sizeof file.buffer;
  if (sizeof file.buffer - file.bufferFill < atLeast) Flush(file);
  room = sizeof file.buffer - file.bufferFill;
  return reinterpret_cast<char*>(file.buffer + file.bufferFill);
}

void CommitWrite(TextFile& file, std::size_t count) {
  if (!IsOpen(file) || !file.writing) return;
  const std::size_t room = sizeof file.buffer - file.bufferFill;
  file.bufferFill += count < room ? count : room;
}

void WriteText(TextFile& file, const char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) WriteChar(file, *text);
}

void WriteLineEnd(TextFile& file) {
  if (!file.lineFeedOnly) WriteChar(file, '\r');
  WriteChar(file, '\n');
}

std::int64_t GetPosition(TextFile& file) {
  if (!IsOpen(file)) return 0;
  return file.filePos + static_cast<std::int64_t>(file.writing ? file.bufferFill : file.bufferPos);
}

void SetPosition(TextFile& file, std::int64_t position) {
  if (!IsOpen(file)) return;
  if (file.writing) Flush(file);
  if (file.stream) return;  // what a stream was given cannot be taken back
  if (position < 0 || ::lseek(file.fd, static_cast<off_t>(position), SEEK_SET) < 0) {
    FailFile(file, Msg::kFileErrorSeek, position < 0 ? EINVAL : errno);
  }
  file.filePos = position;
  file.bufferFill = 0;
  file.bufferPos = 0;
  file.atEnd = false;
}

void TruncateAtPosition(TextFile& file) {
  if (!IsOpen(file)) return;
  const std::int64_t position = GetPosition(file);
  if (file.writing) Flush(file);
  if (file.stream) return;  // only a regular file has an end to move
  int rc;
  do {
    rc = ::ftruncate(file.fd, static_cast<off_t>(position));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) FailFile(file, Msg::kFileErrorTruncate, errno);
}

int ReadByteAt(TextFile& file, std::int64_t position) {
  if (!IsOpen(file) || position < 0 || file.stream) return kEndOfFile;
  if (file.writing) Flush(file);
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::pread(file.fd, &byte, 1, static_cast<off_t>(position));
    if (n == 1) return byte;
    if (n == 0) return kEndOfFile;
    if (errno != EINTR) FailFile(file, Msg::kFileErrorRead, errno);
  }
}

// ---- directory search ----

namespace {

unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Glob matching with backtracking to the last "*" only, so it stays linear
// in practice whatever the pattern holds.
bool Glob(const unsigned char* p, std::size_t pn, const unsigned char* s, std::size_t sn) {
  std::size_t pi = 0, si = 0, starP = SIZE_MAX, starS = 0;
  while (si < sn) {
    if (pi < pn && (p[pi] == '?' || Upper(p[pi]) == Upper(s[si]))) {
      ++pi;
      ++si;
    } else if (pi < pn && p[pi] == '*') {
      starP = pi++;
      starS = si;
    } else if (starP != SIZE_MAX) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < pn && p[pi] == '*') ++pi;
  return pi == pn;
}

struct Found {
  std::string name;
  std::uint16_t date, time;
  std::uint64_t device, inode;
  std::int64_t modifiedSeconds;
  long modifiedNanoseconds;
};

struct Search {
  std::string directory;  // as typed, with its trailing "/", or empty
  std::vector<Found> found;
  std::size_t next = 0;
};

Search search;

}  // namespace

void DosStamp(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
  const auto when = static_cast<std::time_t>(seconds);
  std::tm t{};
  localtime_r(&when, &t);
  int year = t.tm_year + 1900;
  // The format holds 1980 to 2107; stamps outside are pinned to its ends.
  if (year < 1980) {
    date = (0 << 9) | (1 << 5) | 1;
    time = 0;
    return;
  }
  if (year > 2107) {
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) |
                                    (std::min(t.tm_sec, 59) / 2));
}

namespace {

bool FillEntry(DirEntry& entry) {
  if (search.next >= search.found.size()) return false;
  const Found& f = search.found[search.next++];
  std::snprintf(entry.name, sizeof entry.name, "%s", f.name.c_str());
  std::snprintf(entry.path, sizeof entry.path, "%s%s", search.directory.c_str(), f.name.c_str());
  entry.date = f.date;
  entry.time = f.time;
  entry.device = f.device;
  entry.inode = f.inode;
  entry.modifiedSeconds = f.modifiedSeconds;
  entry.modifiedNanoseconds = f.modifiedNanoseconds;
  return true;
}

Found MakeFound(const char* name, const struct stat& st) {
  Found f{name,
          0,
          0,
          static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<long>(st.st_mtim.tv_nsec)};
  DosStamp(st.st_mtime, f.date, f.time);
  return f;
}

// Whether a name has no extension: no "." after its first character.
bool HasNoExtension(const unsigned char* s, std::size_t sn) {
  return sn == 0 || std::memchr(s + 1, '.', sn - 1) == nullptr;
}

}  // namespace

bool MatchesWildcard(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  const auto* s = reinterpret_cast<const unsigned char*>(name);
  const std::size_t pn = std::strlen(pattern), sn = std::strlen(name);
  if (Glob(p, pn, s, sn)) return true;
  // "NAME.*" also takes NAME itself, which has no extension at all.
  if (pn >= 2 && p[pn - 2] == '.' && p[pn - 1] == '*' && std::strchr(name, '.') == nullptr &&
      Glob(p, pn - 2, s, sn))
    return true;
  // "NAME." stands for NAME with an empty extension, so "*." takes the names
  // without one.
  return pn >= 1 && p[pn - 1] == '.' && HasNoExtension(s, sn) && Glob(p, pn - 1, s, sn);
}

namespace {

// The listing behind ReadFirstEntry. A directory that cannot be opened is a
// failed search, or, when mayBeClosed, simply holds no match.
bool ListMatches(const char* pattern, DirEntry& entry, bool mayBeClosed) {
  search = Search{};
  if (pattern == nullptr) return false;
  const char* slash = std::strrchr(pattern, '/');
  const char* namePattern = slash != nullptr ? slash + 1 : pattern;
  search.directory.assign(pattern, static_cast<std::size_t>(namePattern - pattern));
  const std::string directory = search.directory.empty() ? "." : search.directory;

  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    if (mayBeClosed) return false;
    Fail(Msg::kFileErrorSearch, directory.c_str(), errno);
  }
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) {
      const int error = errno;
      if (error == 0) break;
      ::closedir(dir);
      Fail(Msg::kFileErrorSearch, directory.c_str(), error);
    }
    if (d->d_name[0] == '.' || !MatchesWildcard(namePattern, d->d_name)) continue;
    struct stat st {};
    const std::string full = directory + "/" + d->d_name;
    // An entry that cannot be examined (a dangling link, a link through a
    // file, into an unreadable directory or to a name too long) is no
    // ordinary file, whatever the reason: only the listing failing is fatal.
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    search.found.push_back(MakeFound(d->d_name, st));
  }
  ::closedir(dir);
  // std::string compares as unsigned char: byte by byte, as promised.
  std::sort(search.found.begin(), search.found.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  // Every path is checked before the first is handed out, so a run never
  // stops halfway through its files because of a long name.
  for (const Found& f : search.found) {
    const std::string path = search.directory + f.name;
    if (path.size() >= kTextSize) {
      RefusePath(Msg::kPathTooLong, path.c_str());
    }
  }
  return FillEntry(entry);
}

}  // namespace

bool ReadFirstEntry(const char* pattern, DirEntry& entry) {
  return ListMatches(pattern, entry, false);
}

bool ReadNextEntry(DirEntry& entry) { return FillEntry(entry); }

bool FindNamedFile(const char* name, DirEntry& entry) {
  if (name == nullptr || name[0] == '\0') return false;
  const char* slash = std::strrchr(name, '/');
  const char* base = slash != nullptr ? slash + 1 : name;
  if (base[0] == '.' || base[0] == '\0') return false;  // hidden, or a directory
  struct stat st {};
  const bool there = ::stat(name, &st) == 0;
  if (there && S_ISREG(st.st_mode)) {
    search = Search{};
    search.directory.assign(name, static_cast<std::size_t>(base - name));
    search.found.push_back(MakeFound(base, st));
    return FillEntry(entry);
  }
  // A directory on the way that may not be searched hides the name from
  // every lookup: that is a failed search, not a missing file.
  if (!there && errno == EACCES) Fail(Msg::kFileErrorSearch, name, EACCES);
  // Another spelling of the name: the directory is listed only now, and
  // where it may not be listed the name is simply not there.
  return ListMatches(name, entry, true);
}

bool FileIdentity(const char* path, std::uint64_t& device, std::uint64_t& inode) {
  struct stat st {};
  if (path == nullptr || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  device = static_cast<std::uint64_t>(st.st_dev);
  inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

Moment MomentNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Moment{static_cast<std::int64_t>(now.tv_sec), static_cast<long>(now.tv_nsec)};
}

bool ModifiedBefore(const DirEntry& entry, Moment moment) {
  return entry.modifiedSeconds < moment.seconds || (entry.modifiedSeconds == moment.seconds &&
                                                    entry.modifiedNanoseconds < moment.nanoseconds);
}

void FileStampNow(std::uint16_t& date, std::uint16_t& time) {
  DosStamp(std::time(nullptr), date, time);
}

}  // namespace tromlex
