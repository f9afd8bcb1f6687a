#include "server/recogniser_pool.h"

#include <thread>

namespace quendle::server {

RecogniserPool::Lease::~Lease() {
  if (pool_ != nullptr) pool_->Return(recogniser_);
}

base::Result<std::unique_ptr<RecogniserPool>> RecogniserPool::Load(
    const std::string& model_dir, int size, const DecoderSettings& overrides,
    const Vocabulary& vocabulary) {
  if (size < 1) return base::Fail("a recogniser pool needs at least one recogniser");
  std::vector<base::Result<std::unique_ptr<Recogniser>>> loaded;
  for (int i = 0; i < size; ++i) loaded.emplace_back(base::Fail("not loaded"));
  {
    std::vector<std::jthread> loaders;
    for (int i = 0; i < size; ++i) {
      loaders.emplace_back([&loaded, &model_dir, &overrides, &vocabulary, i] {
        loaded[i] = Recogniser::Load(model_dir, overrides, vocabulary);
      });
    }
  }
  std::vector<std::unique_ptr<Recogniser>> all;
  for (auto& r : loaded) {
    if (!r) return std::unexpected(r.error());
    all.push_back(std::move(*r));
  }
  return std::unique_ptr<RecogniserPool>(new RecogniserPool(std::move(all)));
}

RecogniserPool::RecogniserPool(std::vector<std::unique_ptr<Recogniser>> all)
    : all_(std::move(all)) {
  for (auto& r : all_) free_.push_back(r.get());
}

RecogniserPool::Lease RecogniserPool::Acquire() {
  std::unique_lock<std::mutex> hold(free_mutex_);
  returned_.wait(hold, [this] { return !free_.empty(); });
  Recogniser* r = free_.back();
  free_.pop_back();
  return Lease(this, r);
}

void RecogniserPool::Return(Recogniser* recogniser) {
  {
    std::lock_guard<std::mutex> hold(free_mutex_);
    free_.push_back(recogniser);
  }
  returned_.notify_one();
}

}  // namespace quendle::server
