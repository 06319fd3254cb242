#pragma once

// The small coroutine kit the run is written in, so that an asynchronous run
// reads as the sequential steps it takes:
//
//     Task<bool> SendFile(...) {
//         const StoreOutcome put = co_await Await<StoreOutcome>([&](auto resume) { store.Put(request, resume); });
//         ...
//     }
//
// - Task<T>: a coroutine that starts when awaited (or Begin for the outermost
//   one) and hands its co_return value to the one awaiting it. Destroying a
//   Task destroys its frame, and with it the tasks it awaits.
// - Await<T>(start): suspends until the callback given to `start` is called
//   with the result, at once or later. A callback called after its awaiting
//   frame was destroyed (the run is gone) or a second time does nothing: the
//   Waiting it holds is closed first.
// Single thread only; exceptions are not used (one ends the program).

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace transfer::run {

template <typename T>
class Task;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::function<void()> finished;  // the outermost task's end

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
            PromiseBase& promise = self.promise();
            if (promise.continuation) return promise.continuation;
            if (promise.finished) std::exchange(promise.finished, {})();
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object();
    void return_value(T result) { value = std::move(result); }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object();
    void return_void() {}
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;

    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() {
        if (handle_) handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>) return std::move(*handle_.promise().value);
    }

    // Runs the outermost task until its first wait; `finished` runs when it
    // has ended (inside the resumption that ended it).
    void Begin(std::function<void()> finished) {
        handle_.promise().finished = std::move(finished);
        handle_.resume();
    }
    bool Done() const { return !handle_ || handle_.done(); }

private:
    std::coroutine_handle<promise_type> handle_;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// One open wait of a suspended frame: the callback's way back in.
template <typename T>
struct Waiting {
    std::coroutine_handle<> frame;
    std::optional<T> result;
    bool open = true;

    // The result arrives: the frame goes on, unless the wait was closed.
    void Resume(T value) {
        if (!open) return;
        open = false;
        result = std::move(value);
        frame.resume();
    }
};

template <typename T>
class [[nodiscard]] Await {
public:
    using Resume = std::function<void(T)>;
    explicit Await(std::function<void(Resume)> start) : start_(std::move(start)) {}
    ~Await() {
        // The frame goes (destroyed while suspended): a late callback finds
        // the wait closed.
        if (waiting_) waiting_->open = false;
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> frame) {
        waiting_ = std::make_shared<Waiting<T>>();
        waiting_->frame = frame;
        // Held weakly: a callback kept by someone else must not keep the
        // wait (or resume a frame) after this awaiter went.
        std::weak_ptr<Waiting<T>> weak = waiting_;
        start_([weak](T value) {
            if (const auto waiting = weak.lock()) waiting->Resume(std::move(value));
        });
    }
    T await_resume() { return std::move(*waiting_->result); }

    // The wait itself, for whoever must end it early (a cancel).
    std::weak_ptr<Waiting<T>> Handle() const { return waiting_; }

private:
    std::function<void(Resume)> start_;
    std::shared_ptr<Waiting<T>> waiting_;
};

}  // namespace transfer::run
