// The timer service. The audio callback stands in for the PC timer: it runs each routine
// as often as its divisor asks over the stretch of time it renders.
#include "sound/kit/timer.hpp"

#include <cstdint>

#include "sound/kit/output.hpp"

namespace {

using soundkit::TimerService;
// Counts per second: a routine with divisor 65536 runs about 18.2 times a second.
constexpr std::uint64_t kTimerClock = 1193182;

// Callers hold the DeviceLock, so the listener runs under it, and it is told even when p equals
// the old period.
void set_period(TimerService& t, unsigned p) {
    t.period = p;
    if (t.listener != nullptr) t.listener(p);
}

}  // namespace

int tsInit() {
    TimerService& t = soundkit::card().timer;
    soundkit::DeviceLock lock;
    t.count = 0;
    t.running = true;
    set_period(t, TimerService::kStandardPeriod);
    return 0;
}

void tsClose() {
    TimerService& t = soundkit::card().timer;
    {
        soundkit::DeviceLock lock;
        t.count = 0;
        t.running = false;
        set_period(t, TimerService::kStandardPeriod);
    }
    soundkit::release_probe();  // an output detection found but no driver took
}

int tsAddRoutine(void (*routine)(), unsigned divisor) {
    TimerService& t = soundkit::card().timer;
    // A divisor of 0 would make due zero in run_timer(), whose while loop would then never end.
    if (!t.running || routine == nullptr || divisor == 0 || divisor > TimerService::kStandardPeriod)
        return -1;
    soundkit::DeviceLock lock;
    if (t.count == static_cast<int>(t.routines.size())) return -1;
    t.routines[static_cast<std::size_t>(t.count++)] = {routine, divisor, 0};
    unsigned fastest = TimerService::kStandardPeriod;
    for (int i = 0; i < t.count; ++i)
        if (t.routines[static_cast<std::size_t>(i)].divisor < fastest)
            fastest = t.routines[static_cast<std::size_t>(i)].divisor;
    set_period(t, fastest);
    return 0;
}

unsigned tsGetTimerRate() { return soundkit::card().timer.period; }

// Registering does not call the listener; it first hears of the next set_period().
void tsOnPeriodChange(void (*listener)(unsigned divisor)) {
    soundkit::card().timer.listener = listener;
}

namespace soundkit {

void run_timer(Card& c, int frames, int rate) {
    TimerService& t = c.timer;
    if (!t.running || rate <= 0) return;
    const std::uint64_t counts = kTimerClock * static_cast<std::uint64_t>(frames);
    for (int i = 0; i < t.count; ++i) {
        TimerService::Routine& r = t.routines[static_cast<std::size_t>(i)];
        // The phase holds clock counts multiplied by the sample rate, so no division rounds and
        // the remainder carries into the next block. With divisor 65536 at 44100 Hz, due is
        // 2890137600 and 1024 frames add 1221818368: the routine first runs in the third block and
        // keeps 775317504.
        r.phase += counts;
        const std::uint64_t due =
            static_cast<std::uint64_t>(r.divisor) * static_cast<std::uint64_t>(rate);
        while (r.phase >= due) {
            r.phase -= due;
            r.fn();
        }
    }
}

// After tsClose() this is false for every routine, as running is cleared.
bool timer_runs(const Card& c, void (*routine)()) {
    const TimerService& t = c.timer;
    if (!t.running) return false;
    for (int i = 0; i < t.count; ++i)
        if (t.routines[static_cast<std::size_t>(i)].fn == routine) return true;
    return false;
}

}  // namespace soundkit
