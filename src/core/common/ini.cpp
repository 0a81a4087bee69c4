/*
 * Keeps an INI file as an in-memory image that preserves the order of sections, keys and comment
 * lines. Each section has a vector of entries plus a map from upper-cased key to position, and the
 * file has the same pair for its sections. Erasing leaves holes in the vectors so that stored
 * positions stay valid, and they are compacted later. The file is parsed once in the constructor,
 * and only UpdateFile writes it back, by replacing it atomically through a temporary file.
 * TFileLock guards the file between processes with an exclusive flock.
 */
#include "common/ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/basics.h"
#include "common/errors.h"

namespace vek {
namespace {

// Section and key names compare without regard to ASCII case: the index keys are upper-cased.
std::string Folded(const std::string& s) {
  // Only ASCII a to z are folded, so bytes above 127 (such as UTF-8 text) compare exactly.
  std::string f = s;
  for (char& c : f)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return f;
}
// Only spaces and tabs are removed, because Parse has already stripped the trailing CR.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}
[[noreturn]] void Fail(const char* what, const std::string& path, int err) {
  throw EFileError(std::string(what) + " \"" + path + "\": " + std::strerror(err));
}

// The file a write lands in: path itself, or the file a symbolic link (or a chain of them) at
// path finally names, which need not exist yet. Relative link targets count from the link's
// folder.
std::string WriteTarget(const std::string& path) {
  std::string p = path;
  // A path that is missing or is not a link ends the walk, so a dangling link yields its final
  // target name. After 40 hops the walk fails with ELOOP.
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (hops == 40) Fail("Cannot write file", path, ELOOP);
    // The buffer is sized from the link length that lstat reports, or 255 when a filesystem
    // reports 0.
    std::string target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) Fail("Cannot write file", path, errno);
    target.resize(size_t(n));
    // A relative target is prefixed with the link's folder, including its slash. A link named
    // without any folder keeps the bare target, which then resolves from the current folder.
    if (!target.empty() && target[0] != '/') {
      const size_t slash = p.rfind('/');
      if (slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    }
    p = target;
  }
}

}  // namespace

std::string ReadWholeFile(const std::string& path, int64_t maxBytes) {
  // Not blocking on open: a pipe or a terminal would hang before it could be refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Fail("Cannot open file", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    Fail("Cannot read file", path, err);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fail("Cannot read file", path, EISDIR);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EFileError("Cannot read file \"" + path + "\": not a regular file");
  }
  // The size from fstat is checked first, so an oversized file is refused without being read.
  if (st.st_size > maxBytes) {
    ::close(fd);
    throw EFileError("Cannot read file \"" + path + "\": " + std::to_string(st.st_size) +
                     " bytes, more than " + std::to_string(maxBytes));
  }
  std::string data;
  data.reserve(size_t(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      Fail("Cannot read file", path, err);
    }
    data.append(buf, size_t(n));
    // A file that grows while it is read is held to the same bound.
    if (int64_t(data.size()) > maxBytes) {
      ::close(fd);
      throw EFileError("Cannot read file \"" + path + "\": more than " +
                       std::to_string(maxBytes) + " bytes");
    }
  }
  ::close(fd);
  return data;
}

void WriteFileAtomic(const std::string& path, const std::string& data) {
  // The data goes to a temporary file in the target's own folder and is then renamed over the
  // target, so readers see either the old content or the new content whole. Keeping the temporary
  // file in the same folder keeps the rename on one filesystem.
  const std::string file = WriteTarget(path);
  // Keep the permissions an existing file had; new files get the usual 0644 under the umask.
  struct stat st {};
  mode_t mode = 0;
  if (::stat(file.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    // A regular file with no write bit for anyone is refused, and a directory at the target fails
    // with EISDIR.
    if (S_ISREG(st.st_mode) && (mode & 0222) == 0)
      throw EFileError("Cannot write file \"" + path + "\": the file is read-only");
    if (S_ISDIR(st.st_mode)) Fail("Cannot write file", path, EISDIR);
  } else {
    // umask can only be read by setting it, so it is set to 0 and then restored straight away.
    // With a mask of 022, 0666 & ~022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string tmpl = file + ".tmp-XXXXXX";
  // mkstemp replaces the six X characters with a unique name and creates the file with mode 0600,
  // and fchmod applies the real mode later.
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) Fail("Cannot write file", path, errno);
  size_t done = 0;
  // write may store only part of the buffer, so the loop continues from where it stopped and
  // retries on EINTR.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmpl.c_str());
      Fail("Cannot write file", path, err);
    }
    done += size_t(n);
  }
  // The content must reach the disk before the rename; otherwise a crash could leave the new name
  // pointing at empty data.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    Fail("Cannot write file", path, err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    Fail("Cannot write file", path, err);
  }
  if (::rename(tmpl.c_str(), file.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    Fail("Cannot write file", path, err);
  }
  // The rename itself lasts only once the folder is on disk too.
  const size_t slash = file.rfind('/');
  // "a.ini" gives "." and "/a.ini" gives "/". A failed folder open or fsync is ignored, because
  // the rename has already taken effect.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

bool TFileLock::TryLock() {
  // A lock that is already held returns true without opening the file again.
  if (fd_ >= 0) return true;
  // O_NOFOLLOW refuses a symbolic link at the lock path.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) Fail("Cannot open lock file", path_, errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    // A lock held by another process, or an interrupted wait, gives false. Any other error throws.
    if (err == EWOULDBLOCK || err == EINTR) return false;
    Fail("Cannot lock file", path_, err);
  }
  fd_ = fd;
  return true;
}

// Closing the descriptor would also release the flock. Resetting fd_ lets TryLock take the lock
// again.
void TFileLock::Unlock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

// ---- sections ------------------------------------------------------------------------------

const TIniFile::Entry* TIniFile::Section::FindKey(const std::string& key) const {
  // The returned pointer lives in entries, so a later Set that appends, or a compaction,
  // invalidates it.
  const auto it = keys.find(Folded(key));
  return it == keys.end() ? nullptr : &entries[it->second];
}

void TIniFile::Section::Set(const std::string& key, const std::string& value) {
  // The first spelling of a key is kept. A later write in different case only changes the value,
  // and a new key goes to the end of its section.
  const auto [it, added] = keys.try_emplace(Folded(key), entries.size());
  if (added)
    entries.push_back({key, value, eLine::Key});
  else
    entries[it->second].value = value;
}

const TIniFile::Section* TIniFile::Find(const std::string& section) const {
  const auto it = index_.find(Folded(section));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

TIniFile::Section* TIniFile::Find(const std::string& section) {
  const auto it = index_.find(Folded(section));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

// A new section goes to the end. The reference becomes invalid once another section is added and
// sections_ reallocates.
TIniFile::Section& TIniFile::FindOrAdd(const std::string& section) {
  const auto [it, added] = index_.try_emplace(Folded(section), sections_.size());
  if (added) sections_.push_back({section, {}, {}, 0, false});
  return sections_[it->second];
}

// ---- file ----------------------------------------------------------------------------------

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  // A missing file leaves an empty image, while an existing file that cannot be read throws
  // EFileError.
  if (::access(path_.c_str(), F_OK) != 0) return;
  Parse(ReadWholeFile(path_));
}

void TIniFile::Parse(const std::string& text) {
  // cur is an index rather than a pointer because FindOrAdd may reallocate sections_.
  size_t cur = SIZE_MAX;  // the section lines go to; SIZE_MAX: the preamble
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t eol = std::min(text.find('\n', pos), text.size());
    size_t end = eol;
    if (end > pos && text[end - 1] == '\r') --end;
    std::string line = text.substr(pos, end - pos);
    pos = eol + 1;
    const std::string t = Trim(line);
    // The header is recognised on the trimmed line, but the name between the brackets is not
    // trimmed, so "[ A ]" names " A ".
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      // A repeated section header continues the first one of that name.
      const Section& s = FindOrAdd(t.substr(1, t.size() - 2));
      cur = size_t(&s - sections_.data());
      continue;
    }
    // Lines before the first header go to the preamble.
    Section& target = cur == SIZE_MAX ? preamble_ : sections_[cur];
    const size_t eq = line.find('=');
    // Blank lines are dropped, so ToText does not reproduce them. Comment lines and lines without
    // "=" are kept verbatim as text entries.
    if (t.empty() || t[0] == ';' || eq == std::string::npos) {
      if (!t.empty()) target.entries.push_back({std::move(line), "", eLine::Text});
      continue;
    }
    // The key is trimmed but the value keeps its spaces. A repeated key overwrites the value and
    // stays at its first position.
    target.Set(Trim(line.substr(0, eq)), line.substr(eq + 1));
  }
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  if (const Section* s = Find(section))
    if (const Entry* e = s->FindKey(key)) return e->value;
  return def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  int32_t v = 0;
  // The value is trimmed before parsing, so " 0x1F" reads as 31. A missing or non-numeric value
  // gives def.
  return TryStrToInt(Trim(ReadString(section, key, "")), v) ? v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // Any non-zero integer is true. A word such as "true" is not a number, so it gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  double v = 0;
  // Unlike ReadInteger, the value is passed to TryStrToFloat untrimmed.
  return TryStrToFloat(ReadString(section, key, ""), v) ? v : def;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  FindOrAdd(section).Set(key, value);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
  return Find(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const Section* s = Find(section);
  return s && s->FindKey(key);
}

std::vector<std::string> TIniFile::Sections() const {
  std::vector<std::string> r;
  // Sections come in file order with their first spelling, and erased holes are skipped.
  for (const auto& s : sections_)
    if (!s.erased) r.push_back(s.name);
  return r;
}

std::vector<std::string> TIniFile::Keys(const std::string& section) const {
  std::vector<std::string> r;
  if (const Section* s = Find(section))
    for (const auto& e : s->entries)
      if (e.kind == eLine::Key) r.push_back(e.key);
  return r;
}

void TIniFile::EraseSection(const std::string& section) {
  const auto it = index_.find(Folded(section));
  if (it == index_.end()) return;
  // The section stays in place as a hole, so the positions in the index stay right; a later
  // write of that name starts a new section at the end.
  Section& s = sections_[it->second];
  s.erased = true;
  s.entries.clear();
  s.keys.clear();
  index_.erase(it);
  // Once the holes outnumber the sections they are closed up, so that erasing and writing
  // again and again does not let the file's image grow.
  if (++holes_ <= 16 || 2 * holes_ <= sections_.size()) return;
  std::erase_if(sections_, [](const Section& x) { return x.erased; });
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) index_[Folded(sections_[i].name)] = i;
  holes_ = 0;
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  Section* s = Find(section);
  if (!s) return;
  const auto it = s->keys.find(Folded(key));
  if (it == s->keys.end()) return;
  Entry& e = s->entries[it->second];
  // The entry becomes a hole that ToText skips. Text lines cannot be erased, because only keys are
  // in the map.
  e.kind = eLine::Erased;
  e.key.clear(), e.value.clear();
  s->keys.erase(it);
  // The same compaction rule as EraseSection applies, but within this section's entries.
  if (++s->holes <= 16 || 2 * s->holes <= s->entries.size()) return;
  std::erase_if(s->entries, [](const Entry& x) { return x.kind == eLine::Erased; });
  s->keys.clear();
  for (size_t i = 0; i < s->entries.size(); ++i)
    if (s->entries[i].kind == eLine::Key) s->keys[Folded(s->entries[i].key)] = i;
  s->holes = 0;
}

std::string TIniFile::ToText() const {
  // CRLF, as the files exchanged with the field utility are written.
  std::string out;
  // A text entry keeps its whole line in key, so it is written back as it was read.
  auto put = [&out](const Entry& e) {
    if (e.kind == eLine::Erased) return;
    out += e.key;
    if (e.kind == eLine::Key) out += '=', out += e.value;
    out += "\r\n";
  };
  for (const auto& e : preamble_.entries) put(e);
  // A blank line separates the sections, with none before the first section when the preamble is
  // empty.
  bool first = preamble_.entries.empty();
  for (const auto& s : sections_) {
    if (s.erased) continue;
    if (!first) out += "\r\n";
    first = false;
    out += '[', out += s.name, out += "]\r\n";
    for (const auto& e : s.entries) put(e);
  }
  return out;
}

void TIniFile::UpdateFile() const {
  // Changes made by the Write, Erase and Delete methods reach the disk only through this call.
  WriteFileAtomic(path_, ToText());
}

}  // namespace vek
