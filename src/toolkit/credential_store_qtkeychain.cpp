#include "toolkit/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

#include "toolkit/app.h"

namespace quendle::toolkit {
namespace {

// Every entry of the program is filed under its application identifier.
const QString kService = QString::fromUtf8(kAppID);

// Runs `job` to its end on this thread; the job's own error text, if it failed.
std::optional<QKeychain::Error> Run(QKeychain::Job& job) {
  job.setAutoDelete(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  if (job.error() == QKeychain::NoError) return std::nullopt;
  return job.error();
}

base::Error StoreError(const QKeychain::Job& job) {
  return base::Error(job.errorString().toStdString());
}

}  // namespace

base::Result<std::optional<std::string>> ReadCredential(const std::string& name) {
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(QString::fromStdString(name));
  if (auto error = Run(job)) {
    if (*error == QKeychain::EntryNotFound) return std::nullopt;
    return base::Wrapped("failed to read " + name + " from the credential store", StoreError(job));
  }
  return job.textData().toStdString();
}

base::Status WriteCredential(const std::string& name, const std::string& secret) {
  QKeychain::WritePasswordJob job(kService);
  job.setKey(QString::fromStdString(name));
  // Stored as text (UTF-8), as other Secret Service clients such as secret-tool read it.
  job.setTextData(QString::fromStdString(secret));
  if (Run(job)) {
    return base::Wrapped("failed to write " + name + " to the credential store", StoreError(job));
  }
  return {};
}

base::Status DeleteCredential(const std::string& name) {
  QKeychain::DeletePasswordJob job(kService);
  job.setKey(QString::fromStdString(name));
  if (auto error = Run(job); error && *error != QKeychain::EntryNotFound) {
    return base::Wrapped("failed to delete " + name + " from the credential store",
                         StoreError(job));
  }
  return {};
}

}  // namespace quendle::toolkit
