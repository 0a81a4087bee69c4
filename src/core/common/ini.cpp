#include "common/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/basics.h"
#include "common/errors.h"

namespace vek {
namespace {
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}
}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw EFileError("Cannot open file \"" + path + "\": " + std::strerror(errno));
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) throw EFileError("Cannot read file \"" + path + "\"");
  return ss.str();
}

void WriteFileAtomic(const std::string& path, const std::string& data) {
  std::string tmpl = path + ".tmp-XXXXXX";
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) throw EFileError("Cannot write file \"" + path + "\": " + std::strerror(errno));
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmpl.c_str());
      throw EFileError("Cannot write file \"" + path + "\": " + std::strerror(err));
    }
    done += size_t(n);
  }
  // Keep the permissions an existing file had; new files get the usual 0644 under the umask.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    throw EFileError("Cannot write file \"" + path + "\": " + std::strerror(err));
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    throw EFileError("Cannot write file \"" + path + "\": " + std::strerror(err));
  }
}

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  if (::access(path_.c_str(), F_OK) != 0) return;
  Parse(ReadWholeFile(path_));
}

void TIniFile::Parse(const std::string& text) {
  Section* cur = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? text.size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    auto& target = cur ? cur->entries : preamble_;
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      const std::string name = t.substr(1, t.size() - 2);
      // A repeated section header continues the first one of that name.
      cur = Find(name);
      if (!cur) {
        sections_.push_back({name, {}});
        cur = &sections_.back();
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (t.empty() || t[0] == ';' || eq == std::string::npos) {
      if (!t.empty()) target.push_back({line, "", false});
      continue;
    }
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = line.substr(eq + 1);
    Entry* existing = nullptr;
    for (auto& e : target)
      if (e.isKey && SameName(e.key, key)) existing = &e;
    if (existing)
      existing->value = value;
    else
      target.push_back({key, value, true});
  }
}

const TIniFile::Section* TIniFile::Find(const std::string& section) const {
  for (const auto& s : sections_)
    if (SameName(s.name, section)) return &s;
  return nullptr;
}

TIniFile::Section* TIniFile::Find(const std::string& section) {
  for (auto& s : sections_)
    if (SameName(s.name, section)) return &s;
  return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  if (const Section* s = Find(section))
    for (const auto& e : s->entries)
      if (e.isKey && SameName(e.key, key)) return e.value;
  return def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  int32_t v = 0;
  return TryStrToInt(Trim(ReadString(section, key, "")), v) ? v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
  double v = 0;
  return TryStrToFloat(ReadString(section, key, ""), v) ? v : def;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  Section* s = Find(section);
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  for (auto& e : s->entries)
    if (e.isKey && SameName(e.key, key)) {
      e.value = value;
      return;
    }
  s->entries.push_back({key, value, true});
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  if (const Section* s = Find(section))
    for (const auto& e : s->entries)
      if (e.isKey && SameName(e.key, key)) return true;
  return false;
}

std::vector<std::string> TIniFile::Sections() const {
  std::vector<std::string> r;
  for (const auto& s : sections_) r.push_back(s.name);
  return r;
}

std::vector<std::string> TIniFile::Keys(const std::string& section) const {
  std::vector<std::string> r;
  if (const Section* s = Find(section))
    for (const auto& e : s->entries)
      if (e.isKey) r.push_back(e.key);
  return r;
}

void TIniFile::EraseSection(const std::string& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it)
    if (SameName(it->name, section)) {
      sections_.erase(it);
      return;
    }
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  if (Section* s = Find(section))
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
      if (it->isKey && SameName(it->key, key)) {
        s->entries.erase(it);
        return;
      }
}

std::string TIniFile::ToText() const {
  // CRLF, as the files exchanged with the field utility are written.
  std::string out;
  auto put = [&out](const Entry& e) {
    out += e.isKey ? e.key + "=" + e.value : e.key;
    out += "\r\n";
  };
  for (const auto& e : preamble_) put(e);
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0 || !preamble_.empty()) out += "\r\n";
    out += "[" + sections_[i].name + "]\r\n";
    for (const auto& e : sections_[i].entries) put(e);
  }
  return out;
}

void TIniFile::UpdateFile() const { WriteFileAtomic(path_, ToText()); }

}  // namespace vek
