// Work cut into numbered blocks, done on several threads and handed on in
// number order. Every thread runs the same loop: it fills the next block
// (`fill`, one thread at a time, so the blocks are filled in order), works
// it (`work`), and leaves it done. A done block is handed on (`take`) once
// every block before it has been handed on, by the thread that worked it,
// so that what a block holds is handed on from the cache it was made in:
// a thread hands its blocks on between blocks and, while it works another
// block, wherever `work` calls the `TurnCheck` it is given (between the
// items of a block), so the turn waits for it no longer than one item.
// When the turn comes to the block of a thread that is not working then
// (it waits, or reads), the thread that handed on the block before takes
// it and goes on, rather than wait for the other to wake. A block whose
// turn has come before its work begins (the one of a run with one thread,
// always) is worked and handed on at once (`work_in_turn`), with nothing
// held between the two.
//
// At most `window` blocks are in flight at once, each in a slot of its own
// that is reused only once it has been taken, so memory stays flat however
// many blocks there are. The blocks are numbered in fill order and taken in
// the same order, so two counters say which block a slot holds: nothing is
// queued.
//
// Blocks are taken one at a time, in order (block n + 1's turn comes only
// once block n's `take` has returned), so `take` and `work_in_turn` may
// share what they touch without a lock of their own; `fill` must touch
// nothing that they touch, and `work` nothing but its block, what the
// workers share read-only, and what the worker index alone owns (the
// worker index of `work_in_turn` is that of the thread too), apart from
// the calls of its TurnCheck, which may hand blocks on (`take`) there.
//
// A block's failure is carried inside it: an exception that `work` lets out
// is kept with the block and raised again from the calling thread, once
// every block before it has been taken and before any after it. One that
// `fill` lets out ends the filling and is raised in the same way, in the
// place of the block it was filling. `take` or `work_in_turn` returning
// false, or raising, stops the run: no block is filled or taken after it,
// the threads finish or drop what they hold, and run_in_order returns (or
// raises) once every thread has ended.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <limits>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

// How the threads of a run share the work.
struct PipelineLayout {
  size_t threads = 1;           // the calling thread and threads - 1 beside it
  size_t blocks_per_thread = 1;  // blocks in flight at most, for each thread
};

// Given to `work` with each block: calling it (between the block's items)
// hands on the calling thread's done blocks whose turn has come. It costs
// one atomic read when none has.
class TurnCheck {
 public:
  static constexpr size_t no_block = std::numeric_limits<size_t>::max();
  TurnCheck(const std::atomic<size_t>& turn, const size_t& oldest_done, void (*hand_on)(void*),
            void* context)
      : turn_(turn), oldest_done_(oldest_done), hand_on_(hand_on), context_(context) {}
  void operator()() const {
    if (turn_.load(std::memory_order_acquire) == oldest_done_) hand_on_(context_);
  }

 private:
  const std::atomic<size_t>& turn_;
  const size_t& oldest_done_;  // the thread's oldest block waiting for its turn
  void (*hand_on_)(void*);
  void* context_;
};

namespace ordered_pipeline_detail {

// A block being handed on is no longer done: no other thread takes it
// again, and a thread that starts work meanwhile does not count it among
// its own still to hand on.
enum class SlotState { free, working, done, taking };

// On cache lines of its own, as two threads work on neighbouring slots.
template <typename Block>
struct alignas(64) Slot {
  Block block{};
  SlotState state = SlotState::free;
  size_t number = 0;           // of the block it holds
  std::exception_ptr failure;  // let out by `work`
};

// Everything below `mutex` is read and written with it held; `turn` is
// written with it held and read without it.
template <typename Block>
struct Shared {
  Shared(size_t threads, size_t per_thread)
      : wakes(threads),
        slots(threads * per_thread),
        slot_of_block(threads * per_thread),
        blocks_per_thread(per_thread) {}
  alignas(64) std::atomic<size_t> turn{0};  // = taken
  alignas(64) std::mutex mutex;
  // Each thread is woken only for what it waits for, so that a block handed
  // on does not wake every thread: its own wake when one of its slots is
  // freed (or the run stops), the fill wake when it has a free slot and
  // the filling is another thread's (or has ended).
  struct alignas(64) ThreadWake {
    std::condition_variable slot_freed;
  };
  std::vector<ThreadWake> wakes;
  std::condition_variable fill_free;
  // Thread t fills only the slots from t * blocks_per_thread on, so that
  // the memory a thread writes a block into is what it wrote before: in its
  // own cache, not in another's.
  std::vector<Slot<Block>> slots;
  // The blocks in flight are `taken` to `filled` - 1, fewer than there are
  // slots: block n is in slot slot_of_block[n % slots].
  std::vector<size_t> slot_of_block;
  const size_t blocks_per_thread;
  size_t filled = 0;  // blocks filled so far; the next to fill is `filled`
  size_t taken = 0;   // blocks handed on so far; the next to take is `taken`
  bool filling = false;
  bool filling_ended = false;
  bool stopping = false;
  std::exception_ptr fill_failure;  // in the place of block `filled`
  std::exception_ptr failure;       // ends the run, raised by run_in_order

  Slot<Block>& slot_of(size_t block) { return slots[slot_of_block[block % slots.size()]]; }
  size_t owner_of(const Slot<Block>& slot) const {
    return static_cast<size_t>(&slot - slots.data()) / blocks_per_thread;
  }
  std::span<Slot<Block>> slots_of(size_t worker) {
    return {slots.data() + worker * blocks_per_thread, blocks_per_thread};
  }
  // The thread's first free slot; none when all hold blocks.
  Slot<Block>* free_slot(size_t worker) {
    for (Slot<Block>& slot : slots_of(worker)) {
      if (slot.state == SlotState::free) return &slot;
    }
    return nullptr;
  }
  // Working a block: then it hands its own blocks on itself, through its
  // TurnCheck (a block worked in its turn holds back every later one
  // anyway).
  bool is_working(size_t worker) {
    const std::span<Slot<Block>> own = slots_of(worker);
    return std::any_of(own.begin(), own.end(),
                       [](const Slot<Block>& slot) { return slot.state == SlotState::working; });
  }
  bool holds_blocks(size_t worker) {
    const std::span<Slot<Block>> own = slots_of(worker);
    return std::any_of(own.begin(), own.end(),
                       [](const Slot<Block>& slot) { return slot.state != SlotState::free; });
  }
  // The number of the thread's oldest done block, or TurnCheck::no_block.
  size_t oldest_done(size_t worker) {
    size_t oldest = TurnCheck::no_block;
    for (const Slot<Block>& slot : slots_of(worker)) {
      if (slot.state == SlotState::done) oldest = std::min(oldest, slot.number);
    }
    return oldest;
  }
  void stop(std::exception_ptr why) {
    if (!failure) failure = why;
    stopping = true;
    for (ThreadWake& thread : wakes) thread.slot_freed.notify_one();
    fill_free.notify_all();
  }
};

// The lock held on entry and on return, not while `step` runs; what `step`
// lets out is returned.
template <typename Step>
std::exception_ptr unlocked(std::unique_lock<std::mutex>& lock, Step&& step) {
  std::exception_ptr failure;
  lock.unlock();
  try {
    step();
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  return failure;
}

// Block `taken` handed on: its slot freed for its thread's next block, and
// the next block's turn come.
template <typename Block>
void free_taken(Shared<Block>& shared) {
  Slot<Block>& slot = shared.slot_of(shared.taken);
  slot.state = SlotState::free;
  ++shared.taken;
  shared.turn.store(shared.taken, std::memory_order_release);
  shared.wakes[shared.owner_of(slot)].slot_freed.notify_one();
}

// What one thread knows of itself.
struct Worker {
  size_t index;
  size_t oldest_done = TurnCheck::no_block;  // read by its TurnCheck
};

// Hands on the done blocks from `taken` on, in order: the thread's own,
// and those of threads not working; at the end of the filling, raises its
// failure in its turn. The lock held on entry and on return.
template <typename Block, typename Take>
void take_ready(Shared<Block>& shared, std::unique_lock<std::mutex>& lock, Take& take,
                Worker& worker) {
  while (!shared.stopping) {
    if (shared.taken == shared.filled) {
      if (shared.filling_ended && shared.fill_failure) shared.stop(shared.fill_failure);
      break;
    }
    Slot<Block>& slot = shared.slot_of(shared.taken);
    if (slot.state != SlotState::done) break;
    const size_t owner = shared.owner_of(slot);
    // A working thread hands on its own, from its cache, at its next check.
    if (owner != worker.index && shared.is_working(owner)) break;
    if (slot.failure) {
      shared.stop(slot.failure);
      break;
    }
    slot.state = SlotState::taking;
    bool going_on = false;
    const std::exception_ptr failure = unlocked(lock, [&] { going_on = take(slot.block); });
    free_taken(shared);
    worker.oldest_done = shared.oldest_done(worker.index);
    if (failure || !going_on) shared.stop(failure);
  }
}

// One thread's share of the run: fill, work, take, until the filling has
// ended and its blocks are handed on, or the run stops.
template <typename Block, typename Fill, typename Work, typename Take, typename WorkInTurn>
void run_thread(Shared<Block>& shared, size_t index, Fill& fill, Work& work, Take& take,
                WorkInTurn& work_in_turn) {
  Worker worker{index};
  std::unique_lock<std::mutex> lock(shared.mutex);
  struct Context {
    Shared<Block>& shared;
    std::unique_lock<std::mutex>& lock;
    Take& take;
    Worker& worker;
  } context{shared, lock, take, worker};
  const TurnCheck turn_check(
      shared.turn, worker.oldest_done,
      [](void* opaque) {
        Context& c = *static_cast<Context*>(opaque);
        c.lock.lock();
        take_ready(c.shared, c.lock, c.take, c.worker);
        c.lock.unlock();
      },
      &context);
  for (;;) {
    take_ready(shared, lock, take, worker);
    if (shared.stopping) break;
    if (shared.filling_ended) {
      if (!shared.holds_blocks(worker.index)) break;
      shared.wakes[worker.index].slot_freed.wait(lock);
      continue;
    }
    Slot<Block>* const free = shared.free_slot(worker.index);
    if (free == nullptr) {
      shared.wakes[worker.index].slot_freed.wait(lock);
      continue;
    }
    if (shared.filling) {
      shared.fill_free.wait(lock);
      continue;
    }
    Slot<Block>& slot = *free;
    const size_t number = shared.filled;
    shared.filling = true;
    bool filled = false;
    const std::exception_ptr fill_failure = unlocked(lock, [&] { filled = fill(slot.block); });
    shared.filling = false;
    if (!filled) {
      shared.fill_failure = fill_failure;
      shared.filling_ended = true;
      shared.fill_free.notify_all();
      continue;
    }
    shared.fill_free.notify_one();
    // The run stopped while it was read: nothing of it may be handed on,
    // though its turn may have come.
    if (shared.stopping) break;
    shared.slot_of_block[number % shared.slots.size()] = static_cast<size_t>(&slot - shared.slots.data());
    ++shared.filled;
    slot.number = number;
    slot.state = SlotState::working;
    // The turn of a block it holds may have come while it read.
    take_ready(shared, lock, take, worker);
    if (shared.stopping) break;
    if (shared.taken == number) {
      // Its turn has come: nothing before it is left to hand on, and
      // nothing after it can be handed on before it.
      bool going_on = false;
      const std::exception_ptr failure =
          unlocked(lock, [&] { going_on = work_in_turn(slot.block, worker.index); });
      free_taken(shared);
      if (failure || !going_on) {
        shared.stop(failure);
        break;
      }
    } else {
      // While it works, no other thread takes its blocks.
      worker.oldest_done = shared.oldest_done(worker.index);
      slot.failure = unlocked(lock, [&] { work(slot.block, worker.index, turn_check); });
      slot.state = SlotState::done;
    }
  }
}

}  // namespace ordered_pipeline_detail

// `fill(Block&)` returns false when there is no further block (the block is
// then unused); `work(Block&, size_t worker, const TurnCheck&)` and
// `work_in_turn(Block&, size_t worker)` run on the thread numbered `worker`
// (0, the calling thread, to threads - 1); `take(Block&)` and
// `work_in_turn` return false to stop. Blocks are reused: `fill` gets a
// block as the last `take` of its slot left it.
template <typename Block, typename Fill, typename Work, typename Take, typename WorkInTurn>
void run_in_order(PipelineLayout layout, Fill&& fill, Work&& work, Take&& take,
                  WorkInTurn&& work_in_turn) {
  using namespace ordered_pipeline_detail;
  const size_t thread_count = std::max<size_t>(layout.threads, 1);
  Shared<Block> shared(thread_count, std::max<size_t>(layout.blocks_per_thread, 1));
  auto run_share = [&](size_t worker) {
    run_thread(shared, worker, fill, work, take, work_in_turn);
  };
  std::vector<std::thread> threads;
  try {
    threads.reserve(thread_count - 1);
    for (size_t worker = 1; worker < thread_count; ++worker) {
      threads.emplace_back(run_share, worker);
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.stop(std::current_exception());
    }
    for (std::thread& thread : threads) thread.join();
    throw;
  }
  run_share(0);
  for (std::thread& thread : threads) thread.join();
  if (shared.failure) std::rethrow_exception(shared.failure);
}

// The same, a block whose turn has come before its work being worked and
// then taken.
template <typename Block, typename Fill, typename Work, typename Take>
void run_in_order(PipelineLayout layout, Fill&& fill, Work&& work, Take&& take) {
  run_in_order<Block>(layout, fill, work, take, [&](Block& block, size_t worker) {
    const size_t none = TurnCheck::no_block;
    const std::atomic<size_t> never{0};
    work(block, worker, TurnCheck(never, none, [](void*) {}, nullptr));
    return take(block);
  });
}
