#include "host/web/web_host.hpp"

#include <emscripten.h>

#include "machine/cp437.hpp"
#include "machine/palette.hpp"
#include "machine/video.hpp"

namespace webhost {

namespace {

// A program busy drawing without waiting still lets the browser paint and take events
// this often.
constexpr double kYieldEveryMs = 12;

// The page's side (web/page/program.js, handed in as Module.page).
EM_JS(void, js_present, (const std::uint8_t* cells, int x, int y, int shape),
      { Module["page"].present(HEAPU8.subarray(cells, cells + 4000), x, y, shape); });
// The next key event's bytes, as a terminal would send them: its length, or 0 when none
// waits. Nothing is taken when it is longer than `room`.
EM_JS(int, js_take_key, (std::uint8_t * out, int room),
      { return Module["page"].takeKey(HEAPU8, out, room); });
// Each BIOS key byte as the decoder hands it to the key queue, for the page's key log.
EM_JS(void, js_key_byte, (int b), { Module["page"].keyByte(b); });
EM_JS(void, js_set_waiting, (int waiting), { Module["page"].setWaiting(!!waiting); });
// The program is up: the page gets the glyph and colour tables it draws and writes the
// screen's text with (code page 437 as Unicode, the VGA palette).
EM_JS(void, js_started, (const char32_t* cp437, const int* palette), {
    Module["page"].started(HEAPU32.slice(cp437 >> 2, (cp437 >> 2) + 256),
                           HEAP32.slice(palette >> 2, (palette >> 2) + 48));
});
// Resolves after `ms` (< 0: never), or at the next key event when `wake_on_key`.
EM_ASYNC_JS(void, js_wait, (int ms, int wake_on_key),
            { await Module["page"].wait(ms, !!wake_on_key); });

}  // namespace

WebHost::WebHost(machine::Machine& machine)
    : machine_(machine), decoder_([this](std::uint8_t b) {
          if (machine_.keys.push(b)) js_key_byte(b);
      }) {
    machine_.host = this;
    static_assert(sizeof(machine::Rgb) == 3 * sizeof(int));
    js_started(machine::kCp437.data(), &machine::kVga[0].r);
}

void WebHost::add_program(std::string_view name, PageProgram program) {
    programs_.emplace_back(std::string(name), std::move(program));
}

int WebHost::run_program(const char* path, const char* const argv[]) {
    if (path == nullptr) return -1;
    for (auto& [name, program] : programs_)
        if (name == path) return program(argv, *this);
    return -1;
}

std::uint64_t WebHost::now_ms() { return static_cast<std::uint64_t>(emscripten_get_now()); }

void WebHost::present() {
    const machine::Frame f = machine_.frame();
    js_present(f.cells, f.cursor_x, f.cursor_y, f.cursor_type);
    machine_.mark_shown(f);
    if (on_present_) on_present_();
}

void WebHost::present_if_changed() {
    if (machine_.frame_changed()) present();
}

// Each key event is fed whole to the terminal edition's key decoder: a key event is
// complete, so whatever it leaves pending (a lone Escape) is taken at once.
void WebHost::take_keys() {
    std::uint8_t bytes[32];
    // Every waiting event is taken; the key queue drops the keys it has no room for.
    for (;;) {
        const int n = js_take_key(bytes, static_cast<int>(sizeof bytes));
        if (n <= 0) return;
        for (int i = 0; i < n; ++i)
            decoder_.feed(bytes[i]);
        if (decoder_.pending()) decoder_.timeout();
    }
}

void WebHost::wait(int timeout_ms, bool wake_on_key, bool waiting_for_key) {
    if (waiting_for_key) js_set_waiting(1);
    js_wait(timeout_ms, wake_on_key ? 1 : 0);
    if (waiting_for_key) js_set_waiting(0);
    last_yield_ = emscripten_get_now();
}

// Only looking; a long run of drawing still gives the browser a turn now and then.
void WebHost::look_for_keys() {
    take_keys();
    if (emscripten_get_now() - last_yield_ >= kYieldEveryMs) {
        present_if_changed();
        wait(0, false, false);
        take_keys();
    }
}

// The page sleeps until its next key event: no timer runs for the program meanwhile.
void WebHost::wait_for_key() {
    take_keys();
    present_if_changed();
    while (!machine_.keys.waiting()) {
        wait(-1, true, true);
        take_keys();
    }
}

void WebHost::sleep_ms(std::uint32_t ms) {
    present_if_changed();
    wait(static_cast<int>(ms), false, false);
    take_keys();
}

void WebHost::wait_any_key() {
    std::uint8_t bytes[32];
    present_if_changed();
    for (;;) {
        if (js_take_key(bytes, static_cast<int>(sizeof bytes)) > 0) return;
        wait(-1, true, true);
    }
}

}  // namespace webhost
