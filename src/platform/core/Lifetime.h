#pragma once
#include <memory>

namespace platform {

// How long an object lives, for the callbacks and handles it gives out that
// may outlive it. The owner keeps a Lifetime as a member; what it hands out
// keeps a Watch and asks it before reaching back:
//
//   class Player {
//       Lifetime lifetime_;
//       void listen() {
//           channel->addEventListener(type, key, [this, alive = lifetime_.watch()](Event& e) {
//               if (alive) onEnd(e);
//           });
//       }
//   };
//
// A Watch also tells a caller whether the object it just called into was
// destroyed meanwhile. Game thread only: nothing here guards against the
// owner dying on another thread between the question and the call.
class Lifetime {
public:
    class Watch {
    public:
        // A watch of nothing: never alive.
        Watch() = default;
        bool alive() const { return !token_.expired(); }
        explicit operator bool() const { return alive(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const void> token) : token_(std::move(token)) {}
        std::weak_ptr<const void> token_;
    };

    Lifetime() = default;
    // A copied or assigned object is another object: it gets a lifetime of
    // its own, and the watches of either stay with the one they watch.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() = default;

    Watch watch() const { return Watch(token_); }
    // Ends the lifetime before the destructor runs (for an owner whose
    // teardown calls out and must no longer be reached back).
    void end() { token_.reset(); }

private:
    std::shared_ptr<const void> token_ = std::make_shared<char>(0);
};

}  // namespace platform
