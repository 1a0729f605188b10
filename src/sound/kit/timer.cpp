// The timer service. The audio callback stands in for the PC timer: it runs each routine
// as often as its divisor asks over the stretch of time it renders.
#include "sound/kit/timer.hpp"

#include <array>
#include <cstdint>

#include "sound/kit/output.hpp"

namespace {

constexpr unsigned kStandardPeriod = 65536;
constexpr std::uint64_t kTimerClock = 1193182;

struct Routine {
    void (*fn)();
    unsigned divisor;
    std::uint64_t phase;  // timer-clock counts times the output rate, towards one call
};

std::array<Routine, 8> routines{};
int count = 0;
bool running = false;
unsigned period = kStandardPeriod;
void (*period_listener)(unsigned) = nullptr;

void set_period(unsigned p) {
    period = p;
    if (period_listener != nullptr) period_listener(p);
}

}  // namespace

int tsInit() {
    soundkit::DeviceLock lock;
    count = 0;
    running = true;
    set_period(kStandardPeriod);
    return 0;
}

void tsClose() {
    {
        soundkit::DeviceLock lock;
        count = 0;
        running = false;
        set_period(kStandardPeriod);
    }
    soundkit::release_probe();  // an output detection found but no driver took
}

int tsAddRoutine(void (*routine)(), unsigned divisor) {
    if (!running || routine == nullptr || divisor == 0 || divisor > kStandardPeriod) return -1;
    soundkit::DeviceLock lock;
    if (count == static_cast<int>(routines.size())) return -1;
    routines[static_cast<std::size_t>(count++)] = {routine, divisor, 0};
    unsigned fastest = kStandardPeriod;
    for (int i = 0; i < count; ++i)
        if (routines[static_cast<std::size_t>(i)].divisor < fastest)
            fastest = routines[static_cast<std::size_t>(i)].divisor;
    set_period(fastest);
    return 0;
}

unsigned tsGetTimerRate() { return period; }

void tsOnPeriodChange(void (*listener)(unsigned divisor)) { period_listener = listener; }

namespace soundkit {

void run_timer(int frames, int rate) {
    if (!running || rate <= 0) return;
    const std::uint64_t counts = kTimerClock * static_cast<std::uint64_t>(frames);
    for (int i = 0; i < count; ++i) {
        Routine& r = routines[static_cast<std::size_t>(i)];
        r.phase += counts;
        const std::uint64_t due =
            static_cast<std::uint64_t>(r.divisor) * static_cast<std::uint64_t>(rate);
        while (r.phase >= due) {
            r.phase -= due;
            r.fn();
        }
    }
}

bool timer_runs(void (*routine)()) {
    if (!running) return false;
    for (int i = 0; i < count; ++i)
        if (routines[static_cast<std::size_t>(i)].fn == routine) return true;
    return false;
}

}  // namespace soundkit
