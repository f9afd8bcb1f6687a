// A fixed set of recognisers shared by the request threads. A request borrows one for the
// length of its decode and waits while all are busy, so memory and CPU stay bounded however
// many clients arrive at once.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "server/recogniser.h"

namespace quendle::server {

class RecogniserPool {
 public:
  // A borrowed recogniser; goes back to the pool when the lease ends.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : pool_(other.pool_), recogniser_(other.recogniser_) {
      other.pool_ = nullptr;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Recogniser& operator*() const { return *recogniser_; }
    Recogniser* operator->() const { return recogniser_; }

   private:
    friend class RecogniserPool;
    Lease(RecogniserPool* pool, Recogniser* recogniser) : pool_(pool), recogniser_(recogniser) {}
    RecogniserPool* pool_;
    Recogniser* recogniser_;
  };

  // Loads `size` recognisers in parallel (each load takes most of a second), each with
  // `overrides` and `vocabulary` as Recogniser::Load takes them.
  static base::Result<std::unique_ptr<RecogniserPool>> Load(const std::string& model_dir,
                                                            int size,
                                                            const DecoderSettings& overrides = {},
                                                            const Vocabulary& vocabulary = {});

  // Waits until a recogniser is free and lends it out.
  Lease Acquire();
  int Size() const { return static_cast<int>(all_.size()); }

 private:
  explicit RecogniserPool(std::vector<std::unique_ptr<Recogniser>> all);
  void Return(Recogniser* recogniser);

  std::vector<std::unique_ptr<Recogniser>> all_;
  std::mutex free_mutex_;  // guards free_
  std::condition_variable returned_;
  std::vector<Recogniser*> free_;
};

}  // namespace quendle::server
