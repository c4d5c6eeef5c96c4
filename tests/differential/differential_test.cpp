// For each corpus file, the 21 writes of kVelorim415Profile made by
// SetProfileString and by Wine's WritePrivateProfileStringA must read back
// the same through GetPrivateProfileStringA: every section either result has,
// and every key of it, gives one value in both. How the bytes differ is not
// judged; both results are kept as OUTPUTS_DIR\<file>.wine.ini and .ours.ini.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ini/ini_text.h"
#include "profile/plotter_profile.h"
#include "tests/support/expected_profile.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace {


// The corpus files' names without ".ini", sorted.
std::vector<std::string> CorpusNames() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(CORPUS_DIR "\\*.ini", &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string file = found.cFileName;
    names.push_back(file.substr(0, file.size() - 4));
  } while (FindNextFileA(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// C-style escapes; the middle of a long text is left out.
std::string Escaped(const std::string& bytes, std::size_t limit = 1500) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.size() > limit && i == limit / 2) {
      out += "...(" + std::to_string(bytes.size() - limit) + " bytes)...";
      i = bytes.size() - limit / 2;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\t' ? "\\t"
         : c == '\\' ? "\\\\" : c < 0x20 || c >= 0x7F ? hex : std::string(1, c);
  }
  return out;
}

// Wine's A functions take names of at most 32767 characters (a longer one
// crashes GetPrivateProfileStringA), so corpus names stay below that.
constexpr DWORD kBufferSize = 1 << 20;
constexpr char kMissing[] = "\x01missing";

// Wine's list of NUL-terminated names in the first `length` characters
// (empty names included).
std::vector<std::string> Names(const std::vector<char>& buffer, DWORD length) {
  std::vector<std::string> names;
  for (DWORD at = 0; at < length; at += names.back().size() + 1) {
    names.emplace_back(&buffer[at]);
  }
  return names;
}

std::string Value(const std::string& section, const std::string& key,
                  const std::string& path) {
  std::vector<char> buffer(kBufferSize);
  GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissing, buffer.data(),
                           kBufferSize, path.c_str());
  return buffer.data();
}

std::string Shown(const std::string& value) {
  return value == kMissing ? "(missing)" : '"' + Escaped(value, 200) + '"';
}

// The file as Wine reads it: its sections in order, each with its keys in
// order and the value Wine gives each key.
using Keys = std::vector<std::pair<std::string, std::string>>;
using View = std::vector<std::pair<std::string, Keys>>;

View Read(const std::string& path) {
  std::vector<char> buffer(kBufferSize);
  View view;
  for (const std::string& section : Names(
           buffer, GetPrivateProfileSectionNamesA(buffer.data(), kBufferSize,
                                                  path.c_str()))) {
    view.emplace_back(section, Keys());
  }
  for (auto& [section, keys] : view) {
    const DWORD length = GetPrivateProfileStringA(
        section.c_str(), nullptr, "", buffer.data(), kBufferSize, path.c_str());
    for (const std::string& key : Names(buffer, length)) {
      keys.emplace_back(key, Value(section, key, path));
    }
  }
  return view;
}

std::string Described(const View& view) {
  std::string out;
  for (const auto& [section, keys] : view) {
    out += "  [" + Escaped(section, 200) + "]\n";
    for (const auto& [key, value] : keys) {
      out += "    " + Escaped(key, 200) + " = " + Shown(value) + "\n";
    }
  }
  return out;
}

std::string Folded(std::string name) {
  for (char& c : name) c = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  return name;
}

// One line per section that only one file has, and per section and key of
// either file that the two files give different values; empty when none.
std::string Differences(const std::string& winePath, const View& wine,
                        const std::string& oursPath, const View& ours) {
  std::string out;
  std::set<std::string> wineSections, oursSections;
  for (const auto& entry : wine) wineSections.insert(Folded(entry.first));
  for (const auto& entry : ours) oursSections.insert(Folded(entry.first));
  for (const auto& [section, keys] : wine) {
    if (!oursSections.count(Folded(section))) {
      out += "section [" + Escaped(section, 200) + "] only in Wine's\n";
    }
  }
  for (const auto& [section, keys] : ours) {
    if (!wineSections.count(Folded(section))) {
      out += "section [" + Escaped(section, 200) + "] only in ours\n";
    }
  }
  std::set<std::pair<std::string, std::string>> seen;
  for (const View* view : {&wine, &ours}) {
    for (const auto& [section, keys] : *view) {
      for (const auto& entry : keys) {
        if (!seen.insert({Folded(section), Folded(entry.first)}).second) continue;
        const std::string a = Value(section, entry.first, winePath);
        const std::string b = Value(section, entry.first, oursPath);
        if (a != b) {
          out += "[" + Escaped(section, 200) + "] " + Escaped(entry.first, 200) +
                 ": Wine's " + Shown(a) + ", ours " + Shown(b) + "\n";
        }
      }
    }
  }
  return out;
}

// Files where Wine's writer changes what Wine reads in parts it was not asked
// to change: comparing with it would judge Wine. Our result is still checked
// for the 21 values.
const std::map<std::string, const char*> kWineWriterFaults = {
    {"empty_section_names",
     "Wine rewrites a section named \"\" ([] or [ ]) without its header, so "
     "its keys join the section before it; our result keeps them apart, as "
     "Wine read the original"},
};

class DifferentialTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DifferentialTest, WineReadsBothResultsAlike) {
  const std::string name = GetParam();
  const std::string input = ReadFileBytes(CORPUS_DIR "\\" + name + ".ini");
  const char* const section = kVelorim415Profile.section;
  ScratchDir dir;

  // Wine's writer. Wine keeps profiles in a cache: what it wrote is read
  // back from a copy that it has never seen.
  WriteFileBytes(dir.Dos("wine.ini"), input);
  for (const ProfileEntry& entry : kVelorim415Profile.entries) {
    EXPECT_TRUE(WritePrivateProfileStringA(section, entry.key, entry.value,
                                           dir.Dos("wine.ini").c_str()))
        << entry.key;
  }
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, dir.Dos("wine.ini").c_str());
  const std::string wineBytes = ReadFileBytes(dir.Dos("wine.ini"));
  WriteFileBytes(dir.Dos("wine-read.ini"), wineBytes);

  std::string oursBytes = input;
  for (const ProfileEntry& entry : kVelorim415Profile.entries) {
    oursBytes = SetProfileString(oursBytes, section, entry.key, entry.value);
  }
  WriteFileBytes(dir.Dos("ours.ini"), oursBytes);

  WriteFileBytes(OUTPUTS_DIR "\\" + name + ".wine.ini", wineBytes);
  WriteFileBytes(OUTPUTS_DIR "\\" + name + ".ours.ini", oursBytes);

  for (const std::string& path : {dir.Dos("wine-read.ini"), dir.Dos("ours.ini")}) {
    for (const auto& [key, value] : kExpectedProfile) {
      EXPECT_EQ(Shown(Value(kExpectedSection, key, path)), Shown(ReadBack(value)))
          << key << " in " << path;
    }
  }

  const View wine = Read(dir.Dos("wine-read.ini"));
  const View ours = Read(dir.Dos("ours.ini"));
  const std::string differences =
      Differences(dir.Dos("wine-read.ini"), wine, dir.Dos("ours.ini"), ours);
  const auto fault = kWineWriterFaults.find(name);
  if (fault != kWineWriterFaults.end()) {
    GTEST_SKIP() << "not compared: " << fault->second << "\n" << differences;
  }
  EXPECT_EQ(differences, "")
      << "input:  \"" << Escaped(input) << "\"\n"
      << "Wine's: \"" << Escaped(wineBytes) << "\"\n"
      << "ours:   \"" << Escaped(oursBytes) << "\"\n"
      << "Wine reads Wine's as:\n" << Described(wine)
      << "Wine reads ours as:\n" << Described(ours);
}

INSTANTIATE_TEST_SUITE_P(Corpus, DifferentialTest, ::testing::ValuesIn(CorpusNames()),
                         [](const auto& info) { return info.param; });

// An unreadable corpus folder would otherwise leave no test to fail.
TEST(DifferentialCorpusTest, IsFound) { EXPECT_GE(CorpusNames().size(), 20u); }

}  // namespace
