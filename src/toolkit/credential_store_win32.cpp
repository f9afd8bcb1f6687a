// The Windows Credential Manager: one generic credential per entry, named
// "<application identifier>/<name>", kept for this user on this machine.
#include <windows.h>
#include <wincred.h>

#include "toolkit/app.h"
#include "toolkit/credential_store.h"

namespace quendle::toolkit {
namespace {

std::string TargetName(const std::string& name) { return std::string(kAppID) + "/" + name; }

base::Error WindowsError(const char* call) {
  return base::Error(std::string(call) + ": Windows error " + std::to_string(GetLastError()));
}

}  // namespace

base::Result<std::optional<std::string>> ReadCredential(const std::string& name) {
  PCREDENTIALA credential = nullptr;
  if (!CredReadA(TargetName(name).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    if (GetLastError() == ERROR_NOT_FOUND) return std::nullopt;
    return base::Wrapped("failed to read " + name + " from the credential store",
                         WindowsError("CredReadA"));
  }
  std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob),
                     credential->CredentialBlobSize);
  CredFree(credential);
  return secret;
}

base::Status WriteCredential(const std::string& name, const std::string& secret) {
  std::string target = TargetName(name);
  std::string blob = secret;
  CREDENTIALA credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!CredWriteA(&credential, 0)) {
    return base::Wrapped("failed to write " + name + " to the credential store",
                         WindowsError("CredWriteA"));
  }
  return {};
}

base::Status DeleteCredential(const std::string& name) {
  if (!CredDeleteA(TargetName(name).c_str(), CRED_TYPE_GENERIC, 0) &&
      GetLastError() != ERROR_NOT_FOUND) {
    return base::Wrapped("failed to delete " + name + " from the credential store",
                         WindowsError("CredDeleteA"));
  }
  return {};
}

}  // namespace quendle::toolkit
