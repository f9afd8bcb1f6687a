// What the service asks of the operating system: one implementation per system, chosen by
// CMake (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace quendle::server {

// The speech model's folder when --model-dir is not given (UTF-8): Debian's en-us model on
// Linux; the "model" folder beside the executable on Windows, where the program is unpacked
// as one portable folder.
std::string DefaultModelDir();

// The program's arguments after its name, as UTF-8 (on Windows from the UTF-16 command line,
// so folder names outside the ANSI code page survive).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show the UTF-8 lines the service writes (Windows); nothing elsewhere.
void UseUtf8Console();

// A file name as the C library's fopen takes it, for PocketSphinx, which opens its model files
// by char* names. POSIX: the bytes of the name. Windows: the name in the ANSI code page when
// every character has a place there, else its 8.3 short name; an error when neither exists.
base::Result<std::string> CLibraryPath(const std::filesystem::path& path);

// The text of the error of the last failed socket call on this thread.
std::string LastSocketErrorText();

// A client that hangs up while its answer is being written must cost the service that one
// connection, not the whole process (POSIX raises SIGPIPE; Windows has no such signal).
void IgnoreBrokenPipes();

// The processor time the calling thread has used so far (user and system), for the log's
// figure of what one request cost, which a busy machine's wall clock does not show.
std::chrono::nanoseconds ThreadCpuTime();

}  // namespace quendle::server
