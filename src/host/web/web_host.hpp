#pragma once
// The host in the browser: the machine's screen handed to the page script, which draws
// it on a canvas as the VGA text mode showed it; keys taken from the page's keyboard
// events; waits that give the browser its event loop back (Asyncify), so the tab sleeps
// while the program waits for a key.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/vt/keydecoder.hpp"
#include "machine/host.hpp"
#include "machine/machine.hpp"

namespace webhost {

class WebHost final : public machine::Host {
public:
    // A program the page can stand in for: it gets the command line and the host (to
    // wait for a key), and returns the exit code.
    using PageProgram = std::function<int(const char* const argv[], WebHost& host)>;

    // Attaches itself to `machine` as its host and tells the page the program is up,
    // handing it the tables it draws the screen with.
    explicit WebHost(machine::Machine& machine);

    // What runs when the program starts the program file `name`.
    void add_program(std::string_view name, PageProgram program);

    void look_for_keys() override;
    void wait_for_key() override;
    void sleep_ms(std::uint32_t ms) override;
    std::uint64_t now_ms() override;
    // Runs the page's stand-in for `path`; a program it has none for cannot be started.
    int run_program(const char* path, const char* const argv[]) override;

    // Hands the page the screen as it stands now, whether or not it changed.
    void present();
    // Runs after every hand-over of the screen (the front end tells the page what
    // stands where on it).
    void on_present(std::function<void()> fn) { on_present_ = std::move(fn); }

    // Waits for one key event and drops it, as a program of its own that ends on a key
    // would take it; the program's key queue is left alone.
    void wait_any_key();

private:
    void take_keys();
    void present_if_changed();
    // Lets the browser run for up to `timeout_ms` (< 0: until a key event); a key event
    // ends the wait early when `wake_on_key`.
    void wait(int timeout_ms, bool wake_on_key, bool waiting_for_key);

    machine::Machine& machine_;
    std::vector<std::pair<std::string, PageProgram>> programs_;
    std::function<void()> on_present_;
    vt::KeyDecoder decoder_;
    double last_yield_ = 0;
};

}  // namespace webhost
