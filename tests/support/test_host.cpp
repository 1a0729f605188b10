#include "support/test_host.hpp"

#include "host/posix.hpp"
#include "machine/conio.hpp"
#include "machine/keyboard.hpp"
#include "machine/video.hpp"

namespace testing_host {

namespace {
// A key loop that finds no key polls again at once; after this many empty polls in a
// row with nothing left in the script, the program is taken to be waiting for good.
constexpr int kEmptyPollLimit = 10000;
}  // namespace

std::vector<std::uint8_t> ext(std::uint8_t scan) { return {0, scan}; }

TestHost::TestHost() : previous_(&console::current()) {
    machine_.reset();
    machine_.host = this;
    console::set_current(&machine_);
}

TestHost::~TestHost() { console::set_current(previous_); }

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

void TestHost::poll(int timeout_ms) {
    ++polls_;
    // The program waits for a key in getch, or in a key loop that keeps finding none; a
    // single empty kbhit (draining the keyboard) is no wait.
    idle_polls_ = (script_.empty() && timeout_ms > 0) ? idle_polls_ + 1 : 0;
    if (script_.empty() && idle_ && (timeout_ms < 0 || idle_polls_ >= 3)) {
        auto fn = std::move(idle_);
        idle_ = nullptr;
        fn();
    }
    if (!script_.empty()) {
        empty_polls_ = 0;
        if (machine_.keys.push(script_.front())) script_.pop_front();
        return;
    }
    if (machine_.keys.waiting()) return;
    if (timeout_ms > 0) clock_ += static_cast<std::uint64_t>(timeout_ms);
    if (timeout_ms < 0 || ++empty_polls_ > kEmptyPollLimit) throw ScriptExhausted();
}

void TestHost::sleep_ms(std::uint32_t ms) {
    sleeps_.push_back(ms);
    if (sleep_hook_) sleep_hook_(ms);
    clock_ += ms;
}

std::string row_text(int y, int x1, int x2) {
    std::string s;
    for (int x = x1; x <= x2; ++x)
        s.push_back(static_cast<char>(console::current().video.cell_at(x, y).ch));
    return s;
}

std::uint8_t attr_at(int x, int y) { return console::current().video.cell_at(x, y).attr; }

}  // namespace testing_host
