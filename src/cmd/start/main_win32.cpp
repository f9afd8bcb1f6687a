// "Start Quendle.exe": what a double-click in the portable Windows folder runs, as
// scripts/run.sh does on Linux. It starts the local transcription service,
// quendle-transcribe.exe from its own folder, unless something already answers on the
// service's default address (127.0.0.1:7870, the program's default TranscriptionURL); runs
// quendle.exe in this console with its own folder as the working folder (the icon, logo.png,
// is read from there); and when the program has ended, stops the service it started with
// Ctrl+Break, ending it after 10 s if it has not stopped by then. The service's log goes to
// quendle-transcribe.log in the user's temporary folder. The service is also ended when this
// starter is (a job object), so it never outlives the program. Exit status: quendle.exe's.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr u_short kServicePort = 7870;
constexpr DWORD kStopGraceMs = 10000;

fs::path OwnFolder() {
  std::wstring exe(MAX_PATH, L'\0');
  DWORD length = 0;
  while ((length = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()))) ==
         exe.size()) {
    exe.resize(exe.size() * 2);
  }
  exe.resize(length);
  return fs::path(exe).parent_path();
}

// True when something accepts a connection on 127.0.0.1:kServicePort within a second.
bool ServiceAnswers() {
  WSADATA wsa;
  if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
  bool answered = false;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s != INVALID_SOCKET) {
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(kServicePort);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval timeout{1, 0};
    answered = ::select(0, nullptr, &writable, &failed, &timeout) > 0 && FD_ISSET(s, &writable);
    ::closesocket(s);
  }
  ::WSACleanup();
  return answered;
}

std::wstring Quoted(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

// Starts the service in a process group of its own (so that Ctrl+Break can be sent to it
// alone), with its output in the log file, inside a job that ends it with this process.
PROCESS_INFORMATION StartService(const fs::path& folder) {
  PROCESS_INFORMATION service{};
  wchar_t temp[MAX_PATH + 1] = {};
  const fs::path log = fs::path(::GetTempPathW(MAX_PATH + 1, temp) ? temp : L".") /
                       L"quendle-transcribe.log";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE logFile = ::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (logFile != INVALID_HANDLE_VALUE) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = logFile;
    startup.hStdError = logFile;
  }
  std::wstring command = Quoted(folder / L"quendle-transcribe.exe");
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, folder.c_str(), &startup, &service)) {
    std::fprintf(stderr, "Start Quendle: failed to start quendle-transcribe.exe: error %lu\n",
                 ::GetLastError());
    service = {};
  } else {
    std::printf("Started the local transcription service (log: %ls).\n", log.c_str());
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);  // kept open until this process ends
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr && ::SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                                    &limits, sizeof limits)) {
      ::AssignProcessToJobObject(job, service.hProcess);
    }
  }
  if (logFile != INVALID_HANDLE_VALUE) ::CloseHandle(logFile);
  return service;
}

// Ctrl+Break lets the service finish its requests and log its end. Where it cannot be sent
// (Wine 8 refuses it to a process group of a console without a window) the grace period runs
// out and the service is ended.
void StopService(const PROCESS_INFORMATION& service) {
  if (service.hProcess == nullptr) return;
  ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, service.dwProcessId);
  if (::WaitForSingleObject(service.hProcess, kStopGraceMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(service.hProcess, 1);
  }
  ::CloseHandle(service.hProcess);
  ::CloseHandle(service.hThread);
}

// The program writes its progress lines to this process's standard output and its log lines
// to its standard error, whatever they are (the console, or files when redirected): the child
// gets inheritable copies of them.
struct InheritedStdHandles {
  InheritedStdHandles() {
    const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      HANDLE own = ::GetStdHandle(which[i]);
      if (own == nullptr || own == INVALID_HANDLE_VALUE ||
          !::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &handles[i], 0,
                             TRUE, DUPLICATE_SAME_ACCESS)) {
        handles[i] = nullptr;
      }
    }
  }
  ~InheritedStdHandles() {
    for (HANDLE h : handles) {
      if (h != nullptr) ::CloseHandle(h);
    }
  }
  HANDLE handles[3] = {};
};

// Ctrl+C and Ctrl+Break reach quendle.exe in the same console, which ends; this process goes
// on to stop the service. Closing the console reaches every process in it.
BOOL WINAPI KeepRunning(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

}  // namespace

int main() {
  const fs::path folder = OwnFolder();
  InheritedStdHandles std;
  ::SetConsoleCtrlHandler(KeepRunning, TRUE);

  PROCESS_INFORMATION service{};
  if (!ServiceAnswers()) service = StartService(folder);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = std.handles[0];
  startup.hStdOutput = std.handles[1];
  startup.hStdError = std.handles[2];
  PROCESS_INFORMATION program{};
  std::wstring command = Quoted(folder / L"quendle.exe");
  DWORD status = 1;
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.c_str(), &startup, &program)) {
    ::WaitForSingleObject(program.hProcess, INFINITE);
    ::GetExitCodeProcess(program.hProcess, &status);
    ::CloseHandle(program.hProcess);
    ::CloseHandle(program.hThread);
  } else {
    std::fprintf(stderr, "Start Quendle: failed to start quendle.exe: error %lu\n",
                 ::GetLastError());
  }
  StopService(service);
  return static_cast<int>(status);
}
