#pragma once
// A recording sound kit: every operation the sound module calls appends a line to the
// call log and answers as the test set it up.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/kit/records.hpp"

namespace recording_kit {

struct Setup {
    std::optional<SOUNDCARD> card;  // what detectSB (or detectGUS for ID 10) reports
    int emsInit = 0;
    int vdsInit = -1;  // no virtual DMA unless set
    int vdsLock = 0;
    std::uint32_t vdsAddress = 0x1234560;
    int failMallocFrom = 0;  // D_malloc gives none from this call on (1-based), 0 never
    int mcpInit = 0;
    int ampInit = 0;
    int loadModule = 1;  // 0: ampLoadMOD gives none
    std::uint8_t channels = 4;
    int emsHandle = 0;  // what emsAlloc returns
};

struct Record {
    std::vector<std::string> calls;
    std::vector<int> volumes;            // each mcpSetMasterVolume
    std::vector<std::uint32_t> mallocs;  // sizes asked of D_malloc
    std::vector<void*> blocks;           // what D_malloc gave
    MCPSTRUCT mcp{};                     // as handed to mcpInit
    SOUNDCARD bound{};                   // as handed to mcpInitSoundDevice
    std::vector<std::uint16_t> table;    // copied from cdiSetupChannels, empty for none
    MODULE* freed = nullptr;             // last argument of ampFreeModule
    bool freeCalled = false;
    void* downloadSample = nullptr;  // cdiDownloadSample's arguments
    void* downloadTag = nullptr;
    std::uint32_t downloadLength = 0;
    std::vector<std::uint8_t> downloaded;  // the bytes at `sample` when handed over
    std::vector<std::string> exits;        // routines registered for exit, in order
};

void reset(const Setup& setup);  // also installs the exit recorder in registerExit
Record& record();
MODULE* loaded();  // the module ampLoadMOD gave, if any

// A card record as detection fills it.
SOUNDCARD card(int id, int sampleSize, int stereo);

}  // namespace recording_kit
