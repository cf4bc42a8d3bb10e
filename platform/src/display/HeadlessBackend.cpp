// HeadlessBackend - the screen kept in memory only; waiting is a plain sleep.
#include <time.h>

#include "display/Backend.h"

namespace ce::display {
namespace {

class HeadlessBackend final : public Backend {
public:
    void Present(const gfx::Surface&, const RECT&) override {}
    bool WaitEvents(int timeoutMs) override {
        // No input can come; a run without timers sleeps until it is ended from outside.
        long ms = timeoutMs < 0 ? 3600L * 1000 : timeoutMs;
        timespec t{ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&t, nullptr);
        return true;
    }
    bool Interactive() const override { return false; }
};

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend() {
    return std::make_unique<HeadlessBackend>();
}

}  // namespace ce::display
