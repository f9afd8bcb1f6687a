// GoogleTest main for widget tests: one QApplication for the whole binary. Offscreen unless the
// binary is built for a real X display (QUENDLE_TEST_ON_DISPLAY), where it needs DISPLAY.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
#ifdef QUENDLE_TEST_ON_DISPLAY
  if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
    std::printf("DISPLAY is not set: skipping the tests that need an X display\n");
    return 77;  // CTest's SKIP_RETURN_CODE for these tests
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
#else
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
