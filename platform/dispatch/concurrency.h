// The platform's concurrency runtime for C++20 coroutines (asio::awaitable, asio::co_spawn).
#pragma once

#include <asio/io_context.hpp>

#include "platform/dispatch/work_pool.h"

namespace platform {

// The main queue's executor: work and coroutines run on the main thread while it pumps the run
// loop (RunLoop). Safe to use from any thread.
asio::io_context::executor_type mainExecutor();
// The shared executor behind the global queue: a pool of threads for tasks without a priority.
// Safe to use from any thread.
WorkPool::executor_type globalExecutor();

}  // namespace platform
