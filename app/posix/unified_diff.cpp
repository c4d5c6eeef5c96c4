// Implements unified_diff.h: the shortest edit script (Myers' O(ND)
// algorithm) on lines, grouped into hunks as diff(1) groups them.
#include "app/posix/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

using Lines = std::vector<std::string_view>;

Lines SplitLines(std::string_view text) {
  Lines lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

enum class Op { kKeep, kRemove, kAdd };

/// The edit script from `a` to `b`, one Op a line. The profile edit changes
/// few lines of a file that may be long, so the O((N+M)D) search suits it:
/// the common head and tail are taken first, and only the middle searched.
std::vector<Op> EditScript(const Lines& a, const Lines& b) {
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const long n = static_cast<long>(a.size() - head - tail);
  const long m = static_cast<long>(b.size() - head - tail);
  const auto A = [&](long i) { return a[head + i]; };
  const auto B = [&](long j) { return b[head + j]; };

  // v[k + offset]: the furthest x on diagonal k. Step d reads only the
  // diagonals -d..d, so each step keeps that much of v: O(D^2) in all.
  const long offset = n + m + 1;
  std::vector<long> v(2 * offset + 1, 0);
  std::vector<std::vector<long>> trace;  // trace[d][k + d]
  long found = -1;
  for (long d = 0; d <= n + m && found < 0; ++d) {
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && v[k - 1 + offset] < v[k + 1 + offset]))
                   ? v[k + 1 + offset]
                   : v[k - 1 + offset] + 1;
      long y = x - k;
      while (x < n && y < m && A(x) == B(y)) ++x, ++y;
      v[k + offset] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }

  std::vector<Op> middle;
  long x = n, y = m;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& w = trace[d];
    const auto at = [&](long k) { return w[k + d]; };
    const long k = x - y;
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const long previousK = down ? k + 1 : k - 1;
    const long previousX = at(previousK);
    const long previousY = previousX - previousK;
    while (x > previousX && y > previousY) middle.push_back(Op::kKeep), --x, --y;
    middle.push_back(down ? Op::kAdd : Op::kRemove);
    x = previousX;
    y = previousY;
  }
  while (x > 0 && y > 0) middle.push_back(Op::kKeep), --x, --y;
  std::reverse(middle.begin(), middle.end());

  std::vector<Op> script(head, Op::kKeep);
  // diff(1) shows a changed run as its removals, then its additions.
  for (std::size_t i = 0; i < middle.size();) {
    if (middle[i] == Op::kKeep) {
      script.push_back(middle[i++]);
      continue;
    }
    std::size_t removed = 0, added = 0;
    for (; i < middle.size() && middle[i] != Op::kKeep; ++i) {
      (middle[i] == Op::kRemove ? removed : added) += 1;
    }
    script.insert(script.end(), removed, Op::kRemove);
    script.insert(script.end(), added, Op::kAdd);
  }
  script.insert(script.end(), tail, Op::kKeep);
  return script;
}

/// "start,count" of a hunk's range, as diff -u writes it: a one-line range
/// is its start alone, and an empty one starts at the line before it.
std::string Range(std::size_t start, std::size_t count) {
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

void AppendLine(std::string* out, char mark, std::string_view line) {
  *out += mark;
  out->append(line.data(), line.size());
  if (line.empty() || line.back() != '\n') *out += "\n\\ No newline at end of file\n";
}

/// The length of the lines `a` and `b` begin with alike.
std::size_t CommonHead(std::string_view a, std::string_view b) {
  std::size_t same = 0;
  while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
  // Back to the start of the line the first difference lies in, unless
  // both texts end there: a common line is one that ends alike too.
  if (same == a.size() && same == b.size()) return same;
  while (same > 0 && a[same - 1] != '\n') --same;
  return same;
}

/// The length of the whole lines `a` and `b` end with alike, beyond `head`.
std::size_t CommonTail(std::string_view a, std::string_view b, std::size_t head) {
  std::size_t same = 0;
  while (same < a.size() - head && same < b.size() - head &&
         a[a.size() - 1 - same] == b[b.size() - 1 - same]) {
    ++same;
  }
  const auto lineStart = [head](std::string_view text, std::size_t at) {
    return at == head || text[at - 1] == '\n';
  };
  while (same > 0 && !(lineStart(a, a.size() - same) && lineStart(b, b.size() - same))) --same;
  return same;
}

/// `count` lines back from `at` in `text` (or its start), as an offset.
std::size_t LinesBack(std::string_view text, std::size_t at, std::size_t count,
                      std::size_t* taken) {
  *taken = 0;
  while (at > 0 && *taken < count) {
    --at;
    while (at > 0 && text[at - 1] != '\n') --at;
    ++*taken;
  }
  return at;
}

/// `count` lines on from `at` in `text` (or its end), as an offset.
std::size_t LinesOn(std::string_view text, std::size_t at, std::size_t count) {
  for (std::size_t i = 0; i < count && at < text.size(); ++i) {
    const std::size_t end = text.find('\n', at);
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  return at;
}

std::size_t CountLines(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after,
                        const std::string& beforeLabel, const std::string& afterLabel) {
  constexpr std::size_t kContext = 3;
  // The lines alike at both ends are never split into lines but for the
  // context they give: a profile edit changes a few lines of what may be a
  // long file, and only those and their neighbours need to be compared.
  const std::size_t headBytes = CommonHead(before, after);
  if (headBytes == before.size() && headBytes == after.size()) return {};
  const std::size_t tailBytes = CommonTail(before, after, headBytes);
  std::size_t backLines = 0;
  const std::size_t from = LinesBack(before, headBytes, kContext, &backLines);
  const std::size_t firstLine = CountLines(before.substr(0, from));
  const std::size_t beforeEnd = LinesOn(before, before.size() - tailBytes, kContext);
  const std::size_t afterEnd = after.size() - (before.size() - beforeEnd);
  const Lines a = SplitLines(before.substr(from, beforeEnd - from));
  const Lines b = SplitLines(after.substr(from, afterEnd - from));
  const std::vector<Op> script = EditScript(a, b);
  std::string out;
  std::size_t at = 0;  // index into script
  std::size_t ai = 0, bi = 0;  // lines of a and b before script[at]
  while (at < script.size()) {
    while (at < script.size() && script[at] == Op::kKeep) ++at, ++ai, ++bi;
    if (at == script.size()) break;
    // A hunk: from kContext kept lines before this change to kContext after
    // the last change closer than 2 * kContext kept lines to the one before.
    const std::size_t back = std::min({kContext, ai, bi});
    std::size_t end = at;
    for (std::size_t kept = 0; end < script.size(); ++end) {
      kept = script[end] == Op::kKeep ? kept + 1 : 0;
      if (kept > 2 * kContext) break;
    }
    std::size_t last = end;  // one past the hunk's last change
    while (last > at && script[last - 1] == Op::kKeep) --last;
    const std::size_t stop = std::min(script.size(), last + kContext);
    std::size_t aStart = ai - back, bStart = bi - back, aCount = 0, bCount = 0;
    std::string body;
    for (std::size_t i = aStart; i < ai; ++i) AppendLine(&body, ' ', a[i]), ++aCount, ++bCount;
    for (; at < stop; ++at) {
      switch (script[at]) {
        case Op::kKeep: AppendLine(&body, ' ', a[ai++]); ++bi; ++aCount; ++bCount; break;
        case Op::kRemove: AppendLine(&body, '-', a[ai++]); ++aCount; break;
        case Op::kAdd: AppendLine(&body, '+', b[bi++]); ++bCount; break;
      }
    }
    if (out.empty()) out = "--- " + beforeLabel + "\n+++ " + afterLabel + "\n";
    out += "@@ -" + Range(firstLine + aStart, aCount) + " +" + Range(firstLine + bStart, bCount) +
           " @@\n" + body;
  }
  return out;
}
