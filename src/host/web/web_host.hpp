#pragma once
// The host in the browser: the machine's screen handed to the page script, which draws
// it on a canvas as the VGA text mode showed it; keys taken from the page's keyboard
// events; waits that give the browser its event loop back (Asyncify), so the tab sleeps
// while the program waits for a key.
#include <cstdint>
#include <vector>

#include "machine/host.hpp"
#include "machine/keydecoder.hpp"
#include "machine/machine.hpp"

namespace webhost {

class WebHost final : public console::Host {
public:
    // Attaches itself to `machine` as its host.
    explicit WebHost(console::Machine& machine);

    void poll(int timeout_ms) override;
    void sleep_ms(std::uint32_t ms) override;
    std::uint64_t now_ms() override;
    // The one program the reader starts is the picture viewer "VTX0.DAT": the page is that
    // viewer here. Anything else cannot be started.
    int run_program(const char* path, const char* const argv[]) override;

    // Hands the page the screen as it stands now, whether or not it changed.
    void present();

    // Waits for one key event and drops it, as a program of its own that ends on a key
    // would take it; the program's key queue is left alone.
    void wait_any_key();

private:
    void take_keys();
    void present_if_changed();
    // Lets the browser run for up to `timeout_ms` (< 0: until a key event); a key event
    // ends the wait early when `wake_on_key`.
    void wait(int timeout_ms, bool wake_on_key, bool waiting_for_key);

    console::Machine& machine_;
    console::KeyDecoder decoder_;
    std::vector<std::uint8_t> shown_;  // the displayed rows the page has
    int shown_x_ = 0, shown_y_ = 0, shown_type_ = -1;
    int idle_polls_ = 0;
    double last_yield_ = 0;
};

}  // namespace webhost
