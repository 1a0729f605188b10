#pragma once
// Memory services: the DOS allocator, EMS and virtual DMA.
#include <cstdint>

#include "sound/kit/records.hpp"

void* D_malloc(std::uint32_t bytes);  // none for 0 bytes; blocks are kept until exit

int emsInit(int minKB, int maxKB);  // 0 when maxKB of EMS are held (released at exit)
int emsAlloc(std::uint32_t bytes);  // handle above 0, or 0 when nothing is free
void* emsLock(int handle, std::uint32_t offset, std::uint32_t length);  // mapped block

int vdsInit();             // 0 when virtual DMA services are present
int vdsLockDMA(DDS* dds);  // 0 when the region was locked
