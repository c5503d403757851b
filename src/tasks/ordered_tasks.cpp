#include "tasks/ordered_tasks.h"

#include "system/process.h"
#include "text/console.h"

#include <algorithm>
#include <functional>
#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace boolsaxs {
namespace {

// The shared state of one run of the tasks. Tasks are handed out in chunks of
// consecutive indices, in increasing order; the calling thread writes the held
// lines of every finished chunk that follows the chunks already written.
class TaskRun {
public:
    TaskRun(long long count, int threads, const OrderedTask& task, const TaskThreadSetup& setup)
        : count_(count),
          chunk_(std::clamp(count / (static_cast<long long>(threads) * 64), 1LL, 1024LL)),
          chunks_((count + chunk_ - 1) / chunk_),
          task_(task),
          setup_(setup),
          start_mode_(FloatingPointMode()),
          end_index_(count),
          chunk_done_(static_cast<std::size_t>(chunks_), false) {}

    // The work of one thread; the calling thread is the writer.
    void Work(bool writer) {
        if (!writer) {
            SetFloatingPointMode(start_mode_);
            if (setup_.enter) setup_.enter();
        }
        {
            HeldConsoleOutput output;
            std::vector<std::pair<long long, HeldLines>> held;
            for (;;) {
                const long long chunk = next_chunk_.fetch_add(1);
                if (chunk >= chunks_) break;
                const long long end = std::min(count_, (chunk + 1) * chunk_);
                for (long long j = chunk * chunk_; j < end && j <= end_index_.load(); ++j) {
                    task_(j);
                    if (output.Empty()) continue;
                    HeldLines lines = output.Take();
                    if (lines.endsRun) LowerEndIndex(j);
                    held.emplace_back(j, std::move(lines));
                }
                FinishChunk(chunk, held);
                if (writer) WriteFinishedChunks();
            }
        }
        if (!writer && setup_.leave) {
            std::function<void()> hand_back = setup_.leave();
            if (hand_back) {
                const std::lock_guard<std::mutex> lock(mutex_);
                hand_back_ = std::move(hand_back);
            }
        }
    }

    // After every thread has finished: the rest of the lines, the calling
    // thread's state as the helpers hand it back, and the end of the run if a
    // task asked for it.
    void Finish() {
        WriteFinishedChunks();
        if (ended_) EndRun();
        if (hand_back_) hand_back_();
    }

private:
    void LowerEndIndex(long long j) {
        long long current = end_index_.load();
        while (j < current && !end_index_.compare_exchange_weak(current, j)) {
        }
    }

    void FinishChunk(long long chunk, std::vector<std::pair<long long, HeldLines>>& held) {
        const std::lock_guard<std::mutex> lock(mutex_);
        chunk_done_[static_cast<std::size_t>(chunk)] = true;
        for (auto& [j, lines] : held) lines_.emplace(j, std::move(lines));
        held.clear();
    }

    // Writes, in task order, the lines of the finished chunks that follow the
    // written ones, up to the first end of the run.
    void WriteFinishedChunks() {
        const std::lock_guard<std::mutex> lock(mutex_);
        while (!ended_ && next_to_write_ < chunks_ &&
               chunk_done_[static_cast<std::size_t>(next_to_write_)]) {
            const long long end = (next_to_write_ + 1) * chunk_;
            while (!lines_.empty() && lines_.begin()->first < end) {
                const HeldLines& lines = lines_.begin()->second;
                WriteConsoleText(lines.text);
                if (lines.endsRun) {
                    ended_ = true;
                    break;
                }
                lines_.erase(lines_.begin());
            }
            ++next_to_write_;
        }
    }

    const long long count_;
    const long long chunk_;
    const long long chunks_;
    const OrderedTask& task_;
    const TaskThreadSetup& setup_;
    const unsigned start_mode_;

    std::atomic<long long> next_chunk_{0};
    std::atomic<long long> end_index_;  // first task known to end the run, else count_

    std::mutex mutex_;
    std::vector<bool> chunk_done_;                // guarded by mutex_
    std::map<long long, HeldLines> lines_;        // guarded by mutex_; tasks that wrote
    std::function<void()> hand_back_;             // guarded by mutex_
    long long next_to_write_ = 0;                 // the writer's
    bool ended_ = false;                          // the writer's
};

}  // namespace

void RunTasksInOrder(long long count, int threads, const OrderedTask& task,
                     const TaskThreadSetup& setup) {
    if (threads <= 1 || count <= 1) {
        for (long long j = 0; j < count; ++j) task(j);
        return;
    }
    const int helpers = static_cast<int>(std::min<long long>(threads, count)) - 1;
    TaskRun run(count, helpers + 1, task, setup);
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(helpers));
    for (int i = 0; i < helpers; ++i) {
        try {
            pool.emplace_back([&run] { run.Work(false); });
        } catch (const std::system_error&) {
            break;  // fewer threads do the same work
        }
    }
    run.Work(true);
    for (std::thread& thread : pool) thread.join();
    run.Finish();
}

}  // namespace boolsaxs
