#pragma once

#include <functional>

namespace morrowlamp {

// Work that would hold up the event loop, such as decoding a large snapshot, runs
// elsewhere; what it hands back runs on the event loop's thread again.
class Background {
public:
    using Work = std::function<std::function<void()>()>;

    virtual ~Background() = default;
    virtual void run(Work work) = 0;
};

// Runs the work at once, where it is asked for: for tests, and for small work.
class InlineBackground : public Background {
public:
    void run(Work work) override { work()(); }
};

} // namespace morrowlamp
