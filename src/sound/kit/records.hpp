#pragma once
// The sound kit's records, laid out field by field as the program knows them.
#include <cstdint>

// The card record: filled by detection, read by the drivers.
struct SOUNDCARD {
    std::int8_t ID;         // card type, see CardID
    std::uint16_t version;  // major number in the high byte
    char name[32];          // zero-terminated
    std::uint16_t ioPort;
    std::int8_t dmaIRQ;
    std::int8_t dmaChannel;
    std::uint16_t minRate;       // Hz
    std::uint16_t maxRate;       // Hz
    std::int8_t stereo;          // 1 stereo, 0 mono
    std::int8_t mixer;           // 1 when the card has a mixer
    std::int8_t sampleSize;      // bytes per output sample: 1 or 2
    std::uint8_t extraField[8];  // card-specific
};

enum CardID : int {
    ID_SB = 1,
    ID_SBPRO = 2,
    ID_PAS = 3,
    ID_PASPLUS = 4,
    ID_PAS16 = 5,
    ID_SB16 = 6,
    ID_DAC = 7,
    ID_ARIA = 8,
    ID_WSS = 9,
    ID_GUS = 10,
};

// The mixer set-up.
struct MCPSTRUCT {
    std::uint16_t samplingRate;    // Hz
    std::uint16_t options;         // bit 0: mixing mode with the larger tables
    std::uint16_t bufferSeg;       // paragraph where the mixer's part of the block begins
    std::uint32_t bufferPhysical;  // physical address of that paragraph
    std::uint16_t bufferSize;      // output buffer, bytes
    std::uint16_t reqSize;         // handed on to the driver
};

// DMA descriptor of the virtual DMA services.
struct DDS {
    std::uint32_t size;  // bytes
    std::uint32_t offset;
    std::uint16_t segment;
    std::uint16_t ID;       // buffer number, filled by the service
    std::uint32_t address;  // physical address, filled by the service
};

namespace soundkit {
struct Replay;
}

// A loaded module. The program reads only channelCount.
struct MODULE {
    std::uint8_t channelCount;
    soundkit::Replay* replay;  // the kit's own: the player holding the module
};

// A loaded sample as the kit describes it.
struct SAMPLEINFO {
    void* sample;          // the data, or on the EMS variant the tag
    std::uint32_t length;  // bytes
    std::uint32_t loopstart;
    std::uint32_t loopend;
    std::uint8_t mode;
    std::uint16_t sampleID;  // EMS handle, 0 in ordinary memory
};

// A mixer driver entry: binds the driver to the card; 0 when the card suits it.
using SDI_INIT = int (*)(SOUNDCARD* card);

// An output device of the channel distributor.
struct CDIDEVICE {
    const char* name;
    bool wavetable;
};
