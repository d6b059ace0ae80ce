#pragma once

namespace morrowlamp {

// Whether the application opens when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual bool enabled() const = 0;
    // Each reports whether it worked, so that a failure can be signalled.
    virtual bool enable() = 0;
    virtual bool disable() = 0;
};

} // namespace morrowlamp
