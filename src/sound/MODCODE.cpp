// Sound start-up, background music, fades, the end of music and sound-effect samples.
#include "sound/MODCODE.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/conio.hpp"
#include "machine/diag.hpp"
#include "machine/dosout.hpp"
#include "posix/posix.hpp"
#include "sound/kit/amp.hpp"
#include "sound/kit/cdi.hpp"
#include "sound/kit/detect.hpp"
#include "sound/kit/gus.hpp"
#include "sound/kit/mcp.hpp"
#include "sound/kit/memory.hpp"
#include "sound/kit/timer.hpp"

int emsON = 0;
int emsOK = 0;
SOUNDCARD scard;
SDI_INIT sdi = nullptr;
std::uint32_t rate = 0;
std::uint16_t bufsize = 0;
void* temp = nullptr;
std::uint32_t tempSeg = 0;
int vdsOK = 0;
DDS dds;
MCPSTRUCT mcpstrc;
MODULE* module = nullptr;
std::uint16_t volTable[32];

SC_TYPE soundcards[14] = {
    {"Sound Blaster", ID_SB},
    {"Sound Blaster Pro", ID_SBPRO},
    {"Sound Blaster 16", ID_SB16},
    {"Pro Audio Spectrum", ID_PAS},
    {"Pro Audio Spectrum+", ID_PASPLUS},
    {"Pro Audio Spectrum 16", ID_PAS16},
    {"Aria sound card", ID_ARIA},
    {"Windows Sound System (or compatible)", ID_WSS},
    {"Gravis Ultrasound", ID_GUS},
    {"DAC on LPT", ID_DAC},
    {"Stereo DACs on LPT1 and LPT2", ID_DAC},
    {"Stereo-on-1 DAC on LPT", ID_DAC},
    {"PC speaker", ID_DAC},
    {nullptr, 0},
};

SEFFECT effects[6] = {
    {"EFFECT1.RAW", 0, 0},         {"EFFECT2.RAW", 0, 0}, {"EFFECT3.RAW", 0, 0},
    {"EFFECT4.RAW", 32823, 50887}, {"EFFECT5.RAW", 0, 0}, {nullptr, 0, 0},
};

SAMPLEINFO sample[16];

namespace {
int atexitList(void (*routine)()) { return std::atexit(routine); }

constexpr unsigned kPlayerDivisor = 11931;     // about 100.0 ticks a second
constexpr unsigned kWavetableDivisor = 11813;  // about 101.0 calls a second
constexpr std::uint32_t kSampleCap = 65520;

// Sound start-up's failures are never shown and the program goes on in silence; one
// line in the log says why (the kit's reason, when the failing step gave one), so that a
// reader who wonders where the music went can find out.
int musicOff(int result, const std::string& why = "") {
    static constexpr const char* kMeaning[] = {
        "", "no sound card found", "no memory for the mixing block",
        "the mixer or the player failed to start", "the music module failed to load"};
    machine::diag::failure("no music: %s (sound start-up result %d)",
                           why.empty() ? kMeaning[result] : why.c_str(), result);
    return result;
}

// The mixing tables of each mode plus 32 bytes for the paragraph alignment.
std::uint32_t tableArea(const MCPSTRUCT& setup, const SOUNDCARD& card) {
    std::uint32_t area = 16416;
    if (setup.options & 1) area += card.sampleSize == 1 ? 12288 : 24832;
    return area;
}

// The driver entry and highest rate that start-up gives each mixer card.
void chooseDriver(SOUNDCARD& card) {
    switch (card.ID) {
    case ID_SB:
        sdi = SDI_SB;
        card.maxRate = 22000;
        break;
    case ID_SBPRO:
        sdi = SDI_SBPro;
        card.maxRate = 22000;
        break;
    case ID_PAS:
    case ID_PASPLUS:
    case ID_PAS16:
        sdi = SDI_PAS;
        card.maxRate = 44100;
        break;
    case ID_SB16:
        sdi = SDI_SB16;
        card.maxRate = 44100;
        break;
    case ID_DAC: sdi = SDI_DAC; break;
    case ID_ARIA:
        sdi = SDI_ARIA;
        card.maxRate = 44100;
        break;
    case ID_WSS:
        sdi = SDI_WSS;
        card.maxRate = 48000;
        break;
    default: sdi = nullptr; break;
    }
}

void startWavetable() {
    scard.extraField[2] = 1;  // upload samples by DMA
    scard.extraField[3] = 0;  // its service routine is run by the timer service
    gusInit(&scard);
    registerExit(gusClose);
    gushmInit();
    cdiInit();
    cdiRegister(&CDI_GUS, 0, 31);
    tsAddRoutine(gusInterrupt, kWavetableDivisor);
}

// The software mixer over a block of ours: tables first, then the output buffer.
int startMixer(std::string* why) {
    vdsOK = vdsInit() == 0 ? 1 : 0;
    std::memset(&mcpstrc, 0, sizeof mcpstrc);
    rate = 21000;
    mcpstrc.options = 1;
    machine::dos::puts("");
    chooseDriver(scard);
    mcpInitSoundDevice(sdi, &scard);

    bufsize = static_cast<std::uint16_t>(
        rate * ((static_cast<std::uint32_t>(scard.sampleSize) * 2800) << scard.stereo) / 22000);
    const std::uint32_t area = tableArea(mcpstrc, scard);
    if (bufsize + area > 65500) bufsize = static_cast<std::uint16_t>(65500 - area);

    D_malloc(75000);  // kept for the kit, untouched
    temp = D_malloc(area + bufsize);
    if (temp == nullptr) return 2;
    tempSeg = static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(temp) + 16) / 16);
    mcpstrc.bufferSeg = static_cast<std::uint16_t>(tempSeg);

    mcpstrc.bufferPhysical = tempSeg * 16;
    if (vdsOK == 1 && scard.ID != ID_DAC) {
        dds.size = bufsize;
        dds.offset = 0;
        dds.segment = static_cast<std::uint16_t>(tempSeg);
        if (vdsLockDMA(&dds) == 0) mcpstrc.bufferPhysical = dds.address;
    }
    mcpstrc.bufferSize = bufsize;
    mcpstrc.samplingRate = static_cast<std::uint16_t>(rate);

    if (mcpInit(&mcpstrc, why) != 0) return 3;
    registerExit(mcpClose);
    cdiInit();
    cdiRegister(&CDI_MCP, 0, 31);
    return 0;
}
}  // namespace

int (*registerExit)(void (*routine)()) = atexitList;

int getSoundHardware(SOUNDCARD* card, std::string* why) {
    std::memset(card, 0, sizeof *card);
    std::string reason;  // the last detector's; what those before a card was found met is moot
    if (detectGUS(card, &reason) == 0) return 0;
    if (detectPAS(card, &reason) == 0) return 0;
    if (detectAria(card, &reason) == 0) return 0;
    if (detectSB(card, &reason) == 0) return 0;
    if (why != nullptr) *why = reason;
    return -1;
}

int InitSong() {
    std::string why;  // the failing step's reason; each step fills it only when it fails
    if (getSoundHardware(&scard, &why) == -1) return musicOff(1, why);

    emsOK = 0;
    if (emsON == 1 && emsInit(256, 256) == 0) {
        emsOK = 1;
        machine::dos::puts("Using 256kB of EMS memory");
    }

    tsInit();
    registerExit(tsClose);

    const bool wavetable = scard.ID == ID_GUS;
    if (wavetable) {
        startWavetable();
    } else if (int result = startMixer(&why); result != 0) {
        return musicOff(result, why);
    }

    if (ampInit(0, &why) != 0) return musicOff(3, why);
    registerExit(ampClose);
    tsAddRoutine(ampInterrupt, kPlayerDivisor);
    if (scard.ID == ID_DAC) setDACTimer(tsGetTimerRate());
    if (wavetable)
        gusStartVoice();
    else
        mcpStartVoice();

    module = ampLoadMOD("VTX1.DAT", 0, &why);
    if (module == nullptr) return musicOff(4, why);

    const std::uint16_t* table = nullptr;
    if (!wavetable && (mcpstrc.options & 1) && scard.sampleSize == 2) {
        for (int k = 0; k < 32; ++k)
            volTable[k] = static_cast<std::uint16_t>((k + 1) * 150 / 32);
        table = volTable;
    }
    cdiSetupChannels(0, module->channelCount + 2, table);
    ampPlayModule(module, 1);
    FadeUP();
    return 0;
}

void FadeUP() {
    for (int t = 1; t <= 64; ++t) {
        mcpSetMasterVolume(t);
        delay(100);
    }
}

void FadeDOWN() {
    for (int t = 64; t >= 1; --t) {
        mcpSetMasterVolume(t);
        delay(100);
    }
}

// Music that never started (no card, or start-up stopped short of the module) has
// nothing to fade: the fade-out's waits are spent only while the module plays.
int EndSong() {
    if (module != nullptr) FadeDOWN();
    ampStopModule();
    ampFreeModule(module);
    module = nullptr;  // freed: nothing may reach it again
    return 0;
}

int loadSample(SEFFECT* sef, SAMPLEINFO* sinfo) {
    std::memset(sinfo, 0, sizeof *sinfo);
    std::FILE* f = posix::open_data_file(sef->name);
    if (f == nullptr) return -1;

    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::uint32_t length = end > 0 ? static_cast<std::uint32_t>(end) : 0;
    if (length > kSampleCap) length = kSampleCap;

    int handle = 0;
    if (emsOK == 1 && (handle = emsAlloc(length)) > 0) {
        sinfo->sample = emsLock(handle, 0, length);
        sinfo->sampleID = static_cast<std::uint16_t>(handle);
    }
    if (sinfo->sample == nullptr) {  // no EMS, or a block that could not be mapped
        handle = 0;
        sinfo->sampleID = 0;
        sinfo->sample = D_malloc(length);
        if (sinfo->sample == nullptr) {
            std::fclose(f);
            return -1;
        }
    }

    std::fread(sinfo->sample, 1, length, f);
    sinfo->length = length;
    sinfo->loopstart = static_cast<std::uint32_t>(sef->loopStart);
    sinfo->loopend = static_cast<std::uint32_t>(sef->loopEnd);

    // On the EMS variant the card is handed the EMS handle in place of the data's address:
    // a tag, never dereferenced.
    void* tag = sinfo->sample;
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (handle > 0) tag = reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
    cdiDownloadSample(0, sinfo->sample, tag, length);
    sinfo->sample = tag;
    std::fclose(f);
    return 0;
}
