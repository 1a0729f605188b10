#pragma once
// A headless host for driving the program in tests: keys come from a script, time is a
// virtual clock, and nothing is presented. When the program waits for a key and the
// script is used up, ScriptExhausted is thrown so the test regains control.
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/host.hpp"
#include "machine/keycodes.hpp"
#include "machine/machine.hpp"

namespace testing_host {

struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

// Extended keys as the BIOS gives them: 0, then the scan code.
std::vector<std::uint8_t> ext(std::uint8_t scan);
using machine::kDown, machine::kEnd, machine::kHome, machine::kLeft, machine::kPgDn, machine::kPgUp,
    machine::kRight, machine::kUp;

class TestHost : public machine::Host {
public:
    // Makes a fresh machine current, with this host attached; the machine that was
    // current before comes back afterwards.
    TestHost();
    ~TestHost() override;
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    machine::Machine& machine() { return machine_; }

    // Appends bytes to the script; they become available one poll at a time.
    void keys(std::initializer_list<std::uint8_t> bytes);
    void keys(const std::vector<std::uint8_t>& bytes);
    void keys(const std::string& bytes);

    // Runs `fn` at the moment the program next waits for a key (getch, or a key loop
    // whose kbhit the machine has turned into a wait) with the script empty; the hook is
    // used once. Lets a test look at the screen mid-run and add keys.
    void on_idle(std::function<void()> fn);

    // Runs `fn` at every sleep, before the clock advances (a test can read the screen
    // as it stands during a wait). Stays installed until replaced.
    void on_sleep(std::function<void(std::uint32_t)> fn) { sleep_hook_ = std::move(fn); }

    // Virtual clock: total ms slept, and the list of each sleep requested.
    std::uint64_t now_ms() override { return clock_; }
    const std::vector<std::uint32_t>& sleeps() const { return sleeps_; }
    void clear_sleeps() { sleeps_.clear(); }
    int polls() const { return polls_; }          // looks and waits for keys
    int key_waits() const { return key_waits_; }  // waits for keys

    void look_for_keys() override;
    void wait_for_key() override;
    void sleep_ms(std::uint32_t ms) override;
    // Runs the program for real, counting the hand-overs of the display around it.
    int run_program(const char* path, const char* const argv[]) override;
    virtual void release_terminal() { ++releases_; }
    virtual void reclaim_terminal() { ++reclaims_; }
    int releases() const { return releases_; }
    int reclaims() const { return reclaims_; }

private:
    bool next_key();  // queues the script's next byte; false when the script is empty

    machine::Machine machine_;
    machine::Machine* previous_;
    std::deque<std::uint8_t> script_;
    std::function<void()> idle_;
    std::function<void(std::uint32_t)> sleep_hook_;
    std::uint64_t clock_ = 0;
    std::vector<std::uint32_t> sleeps_;
    int polls_ = 0;
    int key_waits_ = 0;
    int empty_looks_ = 0;
    int releases_ = 0, reclaims_ = 0;
};

// Screen read-back helpers: the characters of screen row y (1-based), columns x1..x2.
std::string row_text(int y, int x1 = 1, int x2 = 80);
// The attribute of the cell at column x, row y.
std::uint8_t attr_at(int x, int y);

}  // namespace testing_host
