#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace tessaran::desktop {

namespace detail {
template <typename T>
struct AwaitableResult;
template <typename T, typename Executor>
struct AwaitableResult<boost::asio::awaitable<T, Executor>> {
    using type = T;
};
}  // namespace detail

// The one way between the Qt thread and the core thread. A core operation runs on the core
// thread; its result comes back on the Qt thread and reaches the controller that asked for it
// only while that controller exists, so a late result changes nothing. The bridge lives on the
// Qt thread and must outlive every operation it started (the core thread stops first).
class CoreBridge : public QObject {
    Q_OBJECT
public:
    explicit CoreBridge(boost::asio::any_io_executor core, QObject* parent = nullptr)
        : QObject(parent), core_(std::move(core)) {}

    const boost::asio::any_io_executor& core() const { return core_; }

    // operation() yields an awaitable and is called on the core thread. done(error) or
    // done(error, result) runs on the Qt thread while receiver exists.
    template <typename Operation, typename Done>
    void run(QObject* receiver, Operation operation, Done done) {
        using Result = typename detail::AwaitableResult<std::invoke_result_t<Operation&>>::type;
        QPointer<QObject> guard(receiver);
        if constexpr (std::is_void_v<Result>) {
            boost::asio::co_spawn(
                core_, std::move(operation),
                [this, guard, done = std::move(done)](std::exception_ptr error) mutable {
                    toQt([guard, done = std::move(done), error]() mutable {
                        if (guard) {
                            done(error);
                        }
                    });
                });
        } else {
            boost::asio::co_spawn(core_, std::move(operation),
                                  [this, guard, done = std::move(done)](std::exception_ptr error,
                                                                        Result result) mutable {
                                      toQt([guard, done = std::move(done), error,
                                            result = std::move(result)]() mutable {
                                          if (guard) {
                                              done(error, std::move(result));
                                          }
                                      });
                                  });
        }
    }

    // A function for the core thread: each call hands its arguments to f on the Qt thread, where
    // f runs while receiver exists. Calls arrive in the order they were made.
    template <typename... Args, typename F>
    std::function<void(Args...)> toReceiver(QObject* receiver, F f) {
        QPointer<QObject> guard(receiver);
        return [this, guard, f = std::move(f)](Args... args) {
            toQt([guard, f, ... args = std::move(args)]() mutable {
                if (guard) {
                    f(std::move(args)...);
                }
            });
        };
    }

    // Runs f on the core thread; nothing comes back.
    template <typename F>
    void post(F f) {
        boost::asio::post(core_, std::move(f));
    }

    // Runs f on the Qt thread, later; callable from any thread.
    template <typename F>
    void toQt(F f) {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    }

private:
    boost::asio::any_io_executor core_;
};

}  // namespace tessaran::desktop
