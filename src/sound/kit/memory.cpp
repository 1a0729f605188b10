// Memory services. There is no EMS or virtual DMA on this host: EMS is a pool of
// ordinary memory of the size asked for, and virtual DMA reports itself absent.
#include "sound/kit/memory.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "sound/kit/failure.hpp"

namespace {

constexpr std::uint32_t kEmsPage = 16384;

struct EmsBlock {
    std::uint32_t offset;
    std::uint32_t size;
};

std::vector<unsigned char> ems_pool;
std::vector<EmsBlock> ems_blocks;  // handle h is ems_blocks[h - 1]
std::uint32_t ems_used = 0;

void emsRelease() {
    ems_pool.clear();
    ems_pool.shrink_to_fit();
    ems_blocks.clear();
    ems_used = 0;
}

}  // namespace

void* D_malloc(std::uint32_t bytes) {
    if (bytes == 0) return nullptr;
    void* block = std::malloc(bytes);
    if (block == nullptr)
        soundkit::note_failure("no memory for a block of " + std::to_string(bytes) + " bytes");
    return block;
}

int emsInit(int minKB, int maxKB) {
    if (!ems_pool.empty() || minKB < 0 || maxKB <= 0 || minKB > maxKB) return -1;
    ems_pool.assign(static_cast<std::size_t>(maxKB) * 1024, 0);
    std::atexit(emsRelease);
    return 0;
}

// Whole pages, as the EMS manager handed them out.
int emsAlloc(std::uint32_t bytes) {
    if (ems_pool.empty() || bytes == 0) return 0;
    const std::uint32_t size = (bytes + kEmsPage - 1) / kEmsPage * kEmsPage;
    if (size > ems_pool.size() - ems_used) return 0;
    ems_blocks.push_back({ems_used, size});
    ems_used += size;
    return static_cast<int>(ems_blocks.size());
}

void* emsLock(int handle, std::uint32_t offset, std::uint32_t length) {
    if (handle <= 0 || static_cast<std::size_t>(handle) > ems_blocks.size()) return nullptr;
    const EmsBlock& b = ems_blocks[static_cast<std::size_t>(handle - 1)];
    if (offset > b.size || length > b.size - offset) return nullptr;
    return ems_pool.data() + b.offset + offset;
}

int vdsInit() { return -1; }
int vdsLockDMA(DDS*) { return -1; }
