// Work cut into numbered blocks, done on several threads and handed on in
// number order: the calling thread fills each block (`fill`), worker threads
// do it (`work`), and the calling thread takes the done blocks strictly in
// the order they were filled (`take`). At most `window` blocks are in flight
// at once, each in a slot of its own that is reused, so memory stays flat
// however many blocks there are.
//
// The calling thread both fills and takes, so everything that must happen
// in order (reading the input, writing the output) stays on one thread, and
// only `work` runs on the others: it must touch nothing but its block and
// what the workers share read-only, plus what the worker index alone owns.
//
// A block's failure is carried inside it: an exception that `work` lets out
// is kept with the block and raised again from the calling thread when that
// block's turn comes, after every block before it has been taken and before
// any after it. One that `fill` lets out ends the filling and is raised in
// the same way, in the place of the block it was filling. `take` returning false, or raising, stops the run: no block
// is filled after it, the workers finish or drop what they hold, and
// run_in_order returns (or raises) once they have all ended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace ordered_pipeline_detail {

enum class SlotState { free, queued, done };

template <typename Block>
struct Slot {
  Block block{};
  SlotState state = SlotState::free;
  std::exception_ptr failure;
};

template <typename Block>
struct Shared {
  explicit Shared(size_t window) : slots(window) {}
  std::mutex mutex;
  std::condition_variable work_ready;  // a block was queued, or the run stops
  std::condition_variable block_done;
  std::deque<size_t> queue;  // slots to work on, in fill order
  std::vector<Slot<Block>> slots;
  bool stopping = false;
};

}  // namespace ordered_pipeline_detail

// `fill(Block&)` returns false when there is no further block (the block is
// then unused); `work(Block&, size_t worker)` runs on worker `worker`
// (0..workers-1); `take(Block&)` returns false to stop. Blocks are reused:
// `fill` gets a block as the last `take` of its slot left it.
template <typename Block, typename Fill, typename Work, typename Take>
void run_in_order(size_t workers, size_t window, Fill&& fill, Work&& work, Take&& take) {
  using namespace ordered_pipeline_detail;
  if (workers == 0) workers = 1;
  if (window == 0) window = 1;
  Shared<Block> shared(window);

  auto worker_loop = [&](size_t worker) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    for (;;) {
      shared.work_ready.wait(lock, [&] { return shared.stopping || !shared.queue.empty(); });
      if (shared.stopping) return;
      const size_t index = shared.queue.front();
      shared.queue.pop_front();
      Slot<Block>& slot = shared.slots[index];
      lock.unlock();
      try {
        work(slot.block, worker);
      } catch (...) {
        slot.failure = std::current_exception();
      }
      lock.lock();
      slot.state = SlotState::done;
      shared.block_done.notify_all();
    }
  };

  std::vector<std::thread> threads;
  auto stop_workers = [&] {
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.stopping = true;
    }
    shared.work_ready.notify_all();
    for (std::thread& thread : threads) thread.join();
  };

  try {
    threads.reserve(workers);
    for (size_t worker = 0; worker < workers; ++worker) threads.emplace_back(worker_loop, worker);

    size_t next_fill = 0;  // block numbers; slot = number % window
    size_t next_take = 0;
    bool input_left = true;
    // A failure of `fill` takes the place of the block it was filling: it is
    // raised once every block before it has been taken.
    std::exception_ptr fill_failure;
    for (;;) {
      // Fill every free slot ahead of the next to take, in order.
      while (input_left && next_fill - next_take < window) {
        Slot<Block>& slot = shared.slots[next_fill % window];
        bool filled = false;
        try {
          filled = fill(slot.block);
        } catch (...) {
          fill_failure = std::current_exception();
        }
        if (!filled) {
          input_left = false;
          break;
        }
        {
          std::lock_guard<std::mutex> lock(shared.mutex);
          slot.state = SlotState::queued;
          slot.failure = nullptr;
          shared.queue.push_back(next_fill % window);
        }
        shared.work_ready.notify_one();
        ++next_fill;
      }
      if (next_take == next_fill) {  // all taken, nothing left to fill
        if (fill_failure) std::rethrow_exception(fill_failure);
        break;
      }
      Slot<Block>& slot = shared.slots[next_take % window];
      {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.block_done.wait(lock, [&] { return slot.state == SlotState::done; });
        slot.state = SlotState::free;
      }
      ++next_take;
      if (slot.failure) std::rethrow_exception(slot.failure);
      if (!take(slot.block)) break;
    }
  } catch (...) {
    stop_workers();
    throw;
  }
  stop_workers();
}
