// A wipe as it runs: a coroutine that draws its lines up to its next pause
// and hands that pause back (in ms), one step at each Next. Whoever runs
// it pauses: the single screen's show sleeps each pause as it comes; the
// show on every monitor takes one step of each monitor's wipe and then
// sleeps once, so that its wipes take the time of one.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace saver {

class WipeSteps {
public:
    struct promise_type {
        uint32_t pause = 0;
        std::exception_ptr failure;

        WipeSteps get_return_object() { return WipeSteps(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(uint32_t ms) noexcept {
            pause = ms;
            return {};
        }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { failure = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    WipeSteps(WipeSteps&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    WipeSteps& operator=(WipeSteps&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~WipeSteps() {
        if (handle_) handle_.destroy();
    }

    // Draws up to the next pause and gives it; none once the wipe is drawn.
    // Raises what the wipe raised.
    std::optional<uint32_t> Next() {
        if (!handle_ || handle_.done()) return std::nullopt;
        handle_.resume();
        if (handle_.promise().failure) std::rethrow_exception(std::exchange(handle_.promise().failure, {}));
        if (handle_.done()) return std::nullopt;
        return handle_.promise().pause;
    }

private:
    explicit WipeSteps(Handle handle) : handle_(handle) {}
    Handle handle_;
};

}  // namespace saver
