// Prints the upper-case runs of src/app/keyboard/upper_case.cpp from ICU: rebuild the table
// with this when moving to a newer Unicode version.
#include <unicode/uchar.h>
#include <cstdio>
#include <vector>
// Prints runs {first, last, delta, stride}: code points first, first+stride, ... last map to cp+delta.
int main() {
  struct Run { int first, last, delta, stride; };
  std::vector<Run> runs;
  for (int cp = 0; cp <= 0x10FFFF; ++cp) {
    int up = u_toupper(cp);
    if (up == cp) continue;
    int delta = up - cp;
    if (!runs.empty()) {
      Run& r = runs.back();
      if (r.delta == delta) {
        int gap = cp - r.last;
        if (r.first == r.last && (gap == 1 || gap == 2)) { r.stride = gap; r.last = cp; continue; }
        if (r.first != r.last && gap == r.stride) { r.last = cp; continue; }
      }
    }
    runs.push_back({cp, cp, delta, 1});
  }
  printf("// %zu runs, ICU %s, Unicode %s\n", runs.size(), U_ICU_VERSION, U_UNICODE_VERSION);
  for (auto& r : runs) printf("    {0x%04X, 0x%04X, %d, %d},\n", r.first, r.last, r.delta, r.stride);
}
