#pragma once

#include "services/background.h"

namespace morrowlamp {

// The work on Qt's global thread pool; its result back through the event loop.
class ThreadPoolBackground : public Background {
public:
    void run(Work work) override;
};

} // namespace morrowlamp
