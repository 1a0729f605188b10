// Sound start-up, background music, fades, the end of music and sound-effect samples.
#include "sound/MODCODE.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/posix.hpp"
#include "machine/conio.hpp"
#include "machine/diag.hpp"
#include "machine/dosout.hpp"
#include "sound/kit/amp.hpp"
#include "sound/kit/cdi.hpp"
#include "sound/kit/detect.hpp"
#include "sound/kit/failure.hpp"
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
    {"Sound Blaster", 1},
    {"Sound Blaster Pro", 2},
    {"Sound Blaster 16", 6},
    {"Pro Audio Spectrum", 3},
    {"Pro Audio Spectrum+", 4},
    {"Pro Audio Spectrum 16", 5},
    {"Aria sound card", 8},
    {"Windows Sound System (or compatible)", 9},
    {"Gravis Ultrasound", 10},
    {"DAC on LPT", 7},
    {"Stereo DACs on LPT1 and LPT2", 7},
    {"Stereo-on-1 DAC on LPT", 7},
    {"PC speaker", 7},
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
// line in the log says why, so that a reader who wonders where the music went can find
// out.
int musicOff(int result) {
    static constexpr const char* kMeaning[] = {
        "", "no sound card found", "no memory for the mixing block",
        "the mixer or the player failed to start", "the music module failed to load"};
    const std::string& why = soundkit::last_failure();
    diag::line("no music: %s (sound start-up result %d)",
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
    case 1:
        sdi = SDI_SB;
        card.maxRate = 22000;
        break;
    case 2:
        sdi = SDI_SBPro;
        card.maxRate = 22000;
        break;
    case 3:
    case 4:
    case 5:
        sdi = SDI_PAS;
        card.maxRate = 44100;
        break;
    case 6:
        sdi = SDI_SB16;
        card.maxRate = 44100;
        break;
    case 7: sdi = SDI_DAC; break;
    case 8:
        sdi = SDI_ARIA;
        card.maxRate = 44100;
        break;
    case 9:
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
int startMixer() {
    vdsOK = vdsInit() == 0 ? 1 : 0;
    std::memset(&mcpstrc, 0, sizeof mcpstrc);
    rate = 21000;
    mcpstrc.options = 1;
    dos::puts("");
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
    if (vdsOK == 1 && scard.ID != 7) {
        dds.size = bufsize;
        dds.offset = 0;
        dds.segment = static_cast<std::uint16_t>(tempSeg);
        if (vdsLockDMA(&dds) == 0) mcpstrc.bufferPhysical = dds.address;
    }
    mcpstrc.bufferSize = bufsize;
    mcpstrc.samplingRate = static_cast<std::uint16_t>(rate);

    if (mcpInit(&mcpstrc) != 0) return 3;
    registerExit(mcpClose);
    cdiInit();
    cdiRegister(&CDI_MCP, 0, 31);
    return 0;
}
}  // namespace

int (*registerExit)(void (*routine)()) = atexitList;

int getSoundHardware(SOUNDCARD* card) {
    std::memset(card, 0, sizeof *card);
    if (detectGUS(card) == 0) return 0;
    if (detectPAS(card) == 0) return 0;
    if (detectAria(card) == 0) return 0;
    if (detectSB(card) == 0) return 0;
    return -1;
}

int InitSong() {
    if (getSoundHardware(&scard) == -1) return musicOff(1);
    soundkit::note_failure("");  // what the detectors before the one that found the card met

    emsOK = 0;
    if (emsON == 1 && emsInit(256, 256) == 0) {
        emsOK = 1;
        dos::puts("Using 256kB of EMS memory");
    }

    tsInit();
    registerExit(tsClose);

    const bool wavetable = scard.ID == 10;
    if (wavetable) {
        startWavetable();
    } else if (int result = startMixer(); result != 0) {
        return musicOff(result);
    }

    if (ampInit(0) != 0) return musicOff(3);
    registerExit(ampClose);
    tsAddRoutine(ampInterrupt, kPlayerDivisor);
    if (scard.ID == 7) setDACTimer(tsGetTimerRate());
    if (wavetable)
        gusStartVoice();
    else
        mcpStartVoice();

    module = ampLoadMOD("VTX1.DAT", 0);
    if (module == nullptr) return musicOff(4);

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
