// The program in the browser: the reader under the web host, with the page standing in
// for the picture viewer. The page may ask for the picture round trip instead (every
// menu entry bound to the picture action, as the terminal edition's test driver does),
// since no entry of the menus leads there.
#include <emscripten.h>

#include <cstdlib>

#include "host/web/web_host.hpp"
#include "machine/conio.hpp"
#include "machine/machine.hpp"
#include "page.hpp"
#include "shell/menu_only.hpp"
#include "shell/vtx.hpp"
#include "sound/kit/timer.hpp"
#include "viewers/picture.hpp"

namespace {

EM_JS(int, js_picture_request, (), { return Module["page"].pictureRequest() | 0; });

}  // namespace

int main() {
    tsOnPeriodChange(console::set_timer_period);
    // The machine outlives main: the exit routines registered meanwhile may still use it.
    static console::Machine machine;
    console::set_current(&machine);
    static webhost::WebHost host(machine);
    host.add_program(page_viewer::kViewer, [](const char* const argv[], webhost::WebHost& h) {
        return page_viewer::show(argv, [&h] { h.wait_any_key(); });
    });
    const int picture = js_picture_request();
    if (picture > 0) pic = picture;
    const int rc = picture > 0 ? MenuWithEveryEntry(ShowAPic) : vtx_main();
    // The closing line stays on the page as a terminal keeps it.
    host.present();
    machine.host = nullptr;
    // Ends the run as a program ends: the exit routines the sound kit registered run now,
    // then the page hears of the exit.
    std::exit(rc);
}
