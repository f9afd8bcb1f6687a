#include "base/duration.h"

#include <cstdint>

namespace quendle::base {
namespace {

// Writes whole.frac with the fraction's trailing zeros dropped; `digits` is the fraction width.
std::string Fixed(uint64_t value, uint64_t unit, int digits) {
  std::string out = std::to_string(value / unit);
  uint64_t frac = value % unit;
  if (frac != 0) {
    std::string f = std::to_string(frac);
    f.insert(0, static_cast<size_t>(digits) - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out;
}

}  // namespace

std::string FormatDuration(Duration d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  // Work on the magnitude as unsigned so that the most negative value is printed correctly.
  uint64_t u = ns < 0 ? ~static_cast<uint64_t>(ns) + 1 : static_cast<uint64_t>(ns);
  std::string sign = ns < 0 ? "-" : "";
  constexpr uint64_t kUs = 1000, kMs = 1000 * kUs, kS = 1000 * kMs;
  if (u < kUs) return sign + std::to_string(u) + "ns";
  if (u < kMs) return sign + Fixed(u, kUs, 3) + "\u00b5s";
  if (u < kS) return sign + Fixed(u, kMs, 6) + "ms";
  uint64_t hours = u / (3600 * kS);
  uint64_t minutes = u / (60 * kS) % 60;
  std::string out = sign;
  if (hours > 0) out += std::to_string(hours) + "h";
  if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
  return out + Fixed(u % (60 * kS), kS, 9) + "s";
}

}  // namespace quendle::base
