#pragma once
// The channel distributor: leads the 32 channels to the mixer or the wavetable card,
// and keeps the samples handed to the device under their tags.
#include <cstdint>

#include "sound/kit/records.hpp"

extern const CDIDEVICE CDI_MCP;  // the software mixer
extern const CDIDEVICE CDI_GUS;  // the wavetable card

int cdiInit();
int cdiRegister(const CDIDEVICE* device, int firstChannel, int lastChannel);
// Puts `count` channels in use from `channel`; `volTable` holds the amplitudes of the
// 32 volume levels, or is null for the kit's own.
int cdiSetupChannels(int channel, int count, const std::uint16_t* volTable);
// Makes `length` bytes of unsigned 8-bit sample data playable under `tag`.
int cdiDownloadSample(int channel, void* sample, void* tag, std::uint32_t length);

// Plays a downloaded sample (found by the tag in sinfo->sample, looping between its loop
// points when they are set) on a channel beyond the module's, at `rate` Hz and volume
// 0 to 64. -1 when the channel is not a spare one or the tag is unknown.
int cdiPlaySample(int channel, const SAMPLEINFO* sinfo, std::uint32_t rate, int volume);
void cdiStopSample(int channel);
