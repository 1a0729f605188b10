// The program in the browser: the reader under the web host, with the page standing in
// for the picture viewer. The page may ask for the picture or the ASCII screen round
// trip instead (every menu entry bound to that action, as the terminal edition's test
// drivers do), since no entry of the menus leads there.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "front/menu_only.hpp"
#include "front/screen_map.hpp"
#include "host/web/picture_viewer.hpp"
#include "host/web/web_host.hpp"
#include "machine/conio.hpp"
#include "machine/machine.hpp"
#include "shell/vtx.hpp"
#include "sound/kit/timer.hpp"
#include "viewers/ascii.hpp"
#include "viewers/picture.hpp"

namespace {

// What the page asks for: the reader (0), or every menu entry bound to the picture
// action with picture N (N), or to the ASCII screen action (-1); and whether the page
// should stand in for the picture viewer at all.
EM_JS(int, js_menu_request, (), { return Module["page"].menuRequest() | 0; });
EM_JS(int, js_viewer_wanted, (), { return Module["page"].viewerWanted() ? 1 : 0; });
// What stands where on the screen just handed over (front/screen_map.hpp), when it
// differs from what the page last heard.
EM_JS(void, js_screen_map, (const char* json), {
    if (Module["page"].screenMap) Module["page"].screenMap(JSON.parse(UTF8ToString(json)));
});
// std::exit ends the program by throwing the runtime's ExitStatus out of the wait it was
// resumed from, which would end that wait's promise rejected with nobody to take it (a
// browser may then log it as an uncaught exception however the page answers the
// rejection). The runtime hands the end of a resumed run to these handlers instead when
// they are set.
EM_JS(void, js_end_quietly, (),
      { Asyncify.asyncPromiseHandlers = {resolve : function(){}, reject : function(){}}; });

}  // namespace

int main() {
    tsOnPeriodChange(machine::set_timer_period);
    // The machine outlives main: the exit routines registered meanwhile may still use it.
    static machine::Machine machine;
    machine::set_current(&machine);
    static webhost::WebHost host(machine);
    static std::string shown_map;
    host.on_present([] {
        std::string map = front::to_json(front::map_screen(machine.video.view()));
        if (map == shown_map) return;
        shown_map = std::move(map);
        js_screen_map(shown_map.c_str());
    });
    if (js_viewer_wanted()) {
        host.add_program(webhost::kPictureViewer, webhost::show_picture);
    }
    const int request = js_menu_request();
    if (request > 0) pic = request;
    const int rc = request > 0   ? MenuWithEveryEntry(ShowAPic)
                   : request < 0 ? MenuWithEveryEntry(ShowAAscii)
                                 : vtx_main();
    // The closing line stays on the page as a terminal keeps it.
    host.present();
    machine.host = nullptr;
    js_end_quietly();
    // Ends the run as a program ends: the exit routines the sound kit registered run now,
    // then the page hears of the exit.
    std::exit(rc);
}
