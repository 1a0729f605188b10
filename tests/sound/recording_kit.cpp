// The recording sound kit. Timer divisors reach the console as the real kit's do, so
// waits run short on the virtual clock while the timer service is fast.
#include "recording_kit.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/conio.hpp"
#include "sound/MODCODE.hpp"
#include "sound/kit/amp.hpp"
#include "sound/kit/cdi.hpp"
#include "sound/kit/detect.hpp"
#include "sound/kit/failure.hpp"
#include "sound/kit/gus.hpp"
#include "sound/kit/mcp.hpp"
#include "sound/kit/memory.hpp"
#include "sound/kit/timer.hpp"

namespace recording_kit {
namespace {

// The answers the kit gives, copied in by reset(). The fake functions read them at each call.
Setup setup;
Record rec;
// Stands for the loaded tune. Tests recognise it by its address, through loaded().
MODULE the_module{};
int malloc_calls = 0;
// Smallest timer divisor requested since reset(); 65536 is the PC timer's slowest setting, so any
// real request lowers it.
unsigned fastest = 65536;
// The one block behind every EMS handle. It has to hold the longest sample the loader accepts,
// 65520 bytes.
std::vector<std::uint8_t> ems_block(70000);

// Each line is a function name, then its arguments separated by spaces. The tests compare these
// strings exactly, so a change of format breaks their lists.
void call(std::string line) { rec.calls.push_back(std::move(line)); }

// Turns a function pointer into its name for the log. A routine missing from this list is logged
// as "?".
const char* routine_name(void (*fn)()) {
    if (fn == tsClose) return "tsClose";
    if (fn == gusClose) return "gusClose";
    if (fn == mcpClose) return "mcpClose";
    if (fn == ampClose) return "ampClose";
    if (fn == ampInterrupt) return "ampInterrupt";
    if (fn == gusInterrupt) return "gusInterrupt";
    return "?";
}

const char* driver_name(SDI_INIT d) {
    if (d == SDI_SB) return "SDI_SB";
    if (d == SDI_SBPro) return "SDI_SBPro";
    if (d == SDI_SB16) return "SDI_SB16";
    if (d == SDI_PAS) return "SDI_PAS";
    if (d == SDI_ARIA) return "SDI_ARIA";
    if (d == SDI_WSS) return "SDI_WSS";
    if (d == SDI_DAC) return "SDI_DAC";
    return "none";
}

// Takes the place of the program's exit registration: the routine is noted, not kept or run.
int record_exit(void (*fn)()) {
    rec.exits.push_back(routine_name(fn));
    return 0;
}

// Answers for the card in the Setup only if its kind suits the detector: a GUS is found by
// detectGUS alone. On refusal *c stays as it was and the reason names the detector.
int detect(const char* name, SOUNDCARD* c, bool gus, std::string* why) {
    call(name);
    if (!setup.card || (setup.card->ID == ID_GUS) != gus) {
        soundkit::fail(why, std::string("no card at ") + name);
        return -1;
    }
    *c = *setup.card;
    return 0;
}

}  // namespace

// Frees every block handed out since the last reset, so pointers taken from an earlier record die
// here. rec is overwritten in place, which keeps references from record() valid but changes what
// they show.
void reset(const Setup& s) {
    for (void* b : rec.blocks)
        std::free(b);
    setup = s;
    rec = Record{};
    the_module = MODULE{s.channels, nullptr};
    malloc_calls = 0;
    fastest = 65536;
    machine::set_timer_period(65536);
    registerExit = record_exit;
}

Record& record() { return rec; }
MODULE* loaded() { return &the_module; }

// The arguments are narrowed to 8 bits, so they must fit in -128 to 127.
SOUNDCARD card(int id, int sampleSize, int stereo) {
    SOUNDCARD c{};
    c.ID = static_cast<std::int8_t>(id);
    c.sampleSize = static_cast<std::int8_t>(sampleSize);
    c.stereo = static_cast<std::int8_t>(stereo);
    c.minRate = 4000;
    c.maxRate = 12345;  // start-up rewrites it for every card but the DAC and the GUS
    return c;
}

}  // namespace recording_kit

using recording_kit::call;
using recording_kit::rec;
using recording_kit::setup;

int detectGUS(SOUNDCARD* c, std::string* why) {
    return recording_kit::detect("detectGUS", c, true, why);
}
// Finds nothing whatever the Setup says, so every card but the GUS passes through here on its way
// to detectSB.
int detectPAS(SOUNDCARD*, std::string* why) {
    call("detectPAS");
    soundkit::fail(why, "no card at detectPAS");
    return -1;
}
int detectAria(SOUNDCARD*, std::string* why) {
    call("detectAria");
    soundkit::fail(why, "no card at detectAria");
    return -1;
}
// Reports any card that is not a GUS, the DAC included, which is how the tests reach the DAC path.
int detectSB(SOUNDCARD* c, std::string* why) {
    return recording_kit::detect("detectSB", c, false, why);
}

int emsInit(int minKB, int maxKB) {
    call("emsInit " + std::to_string(minKB) + " " + std::to_string(maxKB));
    return setup.emsInit;
}
int emsAlloc(std::uint32_t bytes) {
    call("emsAlloc " + std::to_string(bytes));
    return setup.emsHandle;
}
// Handle and offset are only logged; the same memory comes back each time.
void* emsLock(int handle, std::uint32_t offset, std::uint32_t length) {
    call("emsLock " + std::to_string(handle) + " " + std::to_string(offset) + " " +
         std::to_string(length));
    return recording_kit::ems_block.data();
}

int tsInit() {
    call("tsInit");
    return 0;
}
void tsClose() { call("tsClose"); }
// Logs the routine but never runs it. Only a smaller divisor changes the clock: after gusInterrupt
// at 11813, ampInterrupt at 11931 leaves the period at 11813.
int tsAddRoutine(void (*routine)(), unsigned divisor) {
    call(std::string("tsAddRoutine ") + recording_kit::routine_name(routine) + " " +
         std::to_string(divisor));
    if (divisor < recording_kit::fastest) recording_kit::fastest = divisor;
    machine::set_timer_period(recording_kit::fastest);
    return 0;
}
unsigned tsGetTimerRate() {
    call("tsGetTimerRate");
    return recording_kit::fastest;
}

int gusInit(SOUNDCARD* c) {
    call("gusInit extra " + std::to_string(c->extraField[2]) + " " +
         std::to_string(c->extraField[3]));
    return 0;
}
int gushmInit() {
    call("gushmInit");
    return 0;
}
void gusInterrupt() {}
int gusStartVoice() {
    call("gusStartVoice");
    return 0;
}
void gusClose() { call("gusClose"); }

const CDIDEVICE CDI_MCP{"mcp", false};
const CDIDEVICE CDI_GUS{"gus", true};
int cdiInit() {
    call("cdiInit");
    return 0;
}
int cdiRegister(const CDIDEVICE* d, int first, int last) {
    call(std::string("cdiRegister ") + d->name + " " + std::to_string(first) + " " +
         std::to_string(last));
    return 0;
}
// A table that is not null must have at least 32 entries, whatever the channel count, since that
// many are copied.
int cdiSetupChannels(int channel, int count, const std::uint16_t* table) {
    call("cdiSetupChannels " + std::to_string(channel) + " " + std::to_string(count) +
         (table ? " table" : " none"));
    if (table) rec.table.assign(table, table + 32);
    return 0;
}
int cdiDownloadSample(int channel, void* sample, void* tag, std::uint32_t length) {
    call("cdiDownloadSample " + std::to_string(channel) + " " + std::to_string(length));
    rec.downloadSample = sample;
    rec.downloadTag = tag;
    rec.downloadLength = length;
    // Small values such as EMS handle 3 are tags, not addresses, and must not be read through.
    // Real data is copied, so tests can check it without the sample block.
    if (sample && reinterpret_cast<std::uintptr_t>(sample) > 0x10000) {
        const auto* p = static_cast<const std::uint8_t*>(sample);
        rec.downloaded.assign(p, p + length);
    }
    return 0;
}
int cdiPlaySample(int, const SAMPLEINFO*, std::uint32_t, int) { return -1; }
void cdiStopSample(int) {}

int vdsInit() {
    call("vdsInit");
    return setup.vdsInit;
}
int vdsLockDMA(DDS* d) {
    call("vdsLockDMA " + std::to_string(d->size) + " " + std::to_string(d->offset));
    // The address is filled in on success only, so a caller that ignores a refusal does not get
    // vdsAddress.
    if (setup.vdsLock == 0) d->address = setup.vdsAddress;
    return setup.vdsLock;
}

// The drivers do nothing and serve only as addresses for driver_name() to tell apart.
int SDI_SB(SOUNDCARD*) { return 0; }
int SDI_SBPro(SOUNDCARD*) { return 0; }
int SDI_SB16(SOUNDCARD*) { return 0; }
int SDI_PAS(SOUNDCARD*) { return 0; }
int SDI_ARIA(SOUNDCARD*) { return 0; }
int SDI_WSS(SOUNDCARD*) { return 0; }
int SDI_DAC(SOUNDCARD*) { return 0; }

int mcpInitSoundDevice(SDI_INIT d, SOUNDCARD* c) {
    call(std::string("mcpInitSoundDevice ") + recording_kit::driver_name(d) + " " +
         std::to_string(c->maxRate));
    // A copy taken at the moment of binding, so later changes to the card do not show in it.
    rec.bound = *c;
    return 0;
}
void* D_malloc(std::uint32_t bytes) {
    call("D_malloc " + std::to_string(bytes));
    rec.mallocs.push_back(bytes);
    ++recording_kit::malloc_calls;
    // The request is logged before this test, so refused sizes appear in mallocs, while blocks
    // holds only what was given. With failMallocFrom = 2 the first call succeeds and all later
    // ones fail; 0 refuses only empty requests.
    if (bytes == 0 ||
        (setup.failMallocFrom != 0 && recording_kit::malloc_calls >= setup.failMallocFrom))
        return nullptr;
    void* p = std::malloc(bytes);
    rec.blocks.push_back(p);
    return p;
}
int mcpInit(MCPSTRUCT* s, std::string*) {
    call("mcpInit");
    rec.mcp = *s;
    return setup.mcpInit;
}
int mcpStartVoice() {
    call("mcpStartVoice");
    return 0;
}
void mcpSetMasterVolume(int v) { rec.volumes.push_back(v); }
// Returns the last volume set, or the full 64 when none has been set since reset() or since a test
// cleared the list.
int mcpGetMasterVolume() { return rec.volumes.empty() ? 64 : rec.volumes.back(); }
void mcpClose() { call("mcpClose"); }
int setDACTimer(unsigned divisor) {
    call("setDACTimer " + std::to_string(divisor));
    return 0;
}

int ampInit(int options, std::string*) {
    call("ampInit " + std::to_string(options));
    return setup.ampInit;
}
void ampClose() { call("ampClose"); }
void ampInterrupt() {}
// Opens no file: the Setup alone decides, and the reason is given only on refusal.
MODULE* ampLoadMOD(const char* name, int options, std::string* why) {
    call(std::string("ampLoadMOD ") + name + " " + std::to_string(options));
    if (!setup.loadModule) soundkit::fail(why, std::string(name) + ": refused");
    return setup.loadModule ? &recording_kit::the_module : nullptr;
}
int ampPlayModule(MODULE* m, int loop) {
    // Logs 1 when the module is the kit's own and 0 for anything else, null included.
    call("ampPlayModule " + std::to_string(m == &recording_kit::the_module) + " " +
         std::to_string(loop));
    return 0;
}
int ampStopModule() {
    call("ampStopModule");
    return 0;
}
void ampFreeModule(MODULE* m) {
    call("ampFreeModule");
    // Needed beside the pointer, because a call with a null module would otherwise look like no
    // call at all.
    rec.freeCalled = true;
    rec.freed = m;
}
