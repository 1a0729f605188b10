#include "support/test_host.hpp"

#include "machine/conio.hpp"
#include "machine/keyboard.hpp"
#include "machine/video.hpp"
#include "posix/posix.hpp"

namespace testing_host {

namespace {
// A program that keeps looking for keys while it changes the screen (an animation with
// no pause) never waits; after this many looks with nothing left in the script it is
// taken to be stuck.
constexpr int kEmptyLookLimit = 100000;
}  // namespace

std::vector<std::uint8_t> ext(std::uint8_t scan) { return {0, scan}; }

TestHost::TestHost() : previous_(&machine::current()) {
    machine_.reset();
    machine_.host = this;
    machine::set_current(&machine_);
}

TestHost::~TestHost() { machine::set_current(previous_); }

int TestHost::run_program(const char* path, const char* const argv[]) {
    return posix::run_and_wait(
        path, argv, [this] { release_terminal(); }, [this] { reclaim_terminal(); });
}

void TestHost::keys(std::initializer_list<std::uint8_t> bytes) {
    script_.insert(script_.end(), bytes.begin(), bytes.end());
}
void TestHost::keys(const std::vector<std::uint8_t>& bytes) {
    script_.insert(script_.end(), bytes.begin(), bytes.end());
}
void TestHost::keys(const std::string& bytes) {
    for (char c : bytes)
        script_.push_back(static_cast<std::uint8_t>(c));
}

void TestHost::on_idle(std::function<void()> fn) { idle_ = std::move(fn); }

// Each look hands the program the script's next byte.
void TestHost::look_for_keys() {
    ++polls_;
    if (next_key()) return;
    if (++empty_looks_ > kEmptyLookLimit) throw ScriptExhausted();
}

// The program waits: the idle hook runs when the script is used up; with nothing added
// and no key queued, the test regains control.
void TestHost::wait_for_key() {
    ++polls_;
    ++key_waits_;
    if (script_.empty() && idle_) {
        auto fn = std::move(idle_);
        idle_ = nullptr;
        fn();
    }
    if (next_key() || machine_.keys.waiting()) return;
    throw ScriptExhausted();
}

bool TestHost::next_key() {
    if (script_.empty()) return false;
    empty_looks_ = 0;
    if (machine_.keys.push(script_.front())) script_.pop_front();
    return true;
}

void TestHost::sleep_ms(std::uint32_t ms) {
    sleeps_.push_back(ms);
    if (sleep_hook_) sleep_hook_(ms);
    clock_ += ms;
}

std::string row_text(int y, int x1, int x2) {
    std::string s;
    for (int x = x1; x <= x2; ++x)
        s.push_back(static_cast<char>(machine::current().video.cell_at(x, y).ch));
    return s;
}

std::uint8_t attr_at(int x, int y) { return machine::current().video.cell_at(x, y).attr; }

}  // namespace testing_host
