// Memory services. There is no EMS or virtual DMA on this host: EMS is a pool of
// ordinary memory of the size asked for, and virtual DMA reports itself absent.
#include "sound/kit/memory.hpp"

#include <cstdlib>
#include <vector>

#include "sound/kit/card.hpp"

namespace {

using soundkit::Ems;
constexpr std::uint32_t kEmsPage = 16384;

void emsRelease() { soundkit::card().ems = Ems{}; }

}  // namespace

void* D_malloc(std::uint32_t bytes) { return bytes == 0 ? nullptr : std::malloc(bytes); }

int emsInit(int minKB, int maxKB) {
    Ems& e = soundkit::card().ems;
    if (!e.pool.empty() || minKB < 0 || maxKB <= 0 || minKB > maxKB) return -1;
    e.pool.assign(static_cast<std::size_t>(maxKB) * 1024, 0);
    std::atexit(emsRelease);
    return 0;
}

// Whole pages, as the EMS manager handed them out.
int emsAlloc(std::uint32_t bytes) {
    Ems& e = soundkit::card().ems;
    if (e.pool.empty() || bytes == 0) return 0;
    const std::uint32_t size = (bytes + kEmsPage - 1) / kEmsPage * kEmsPage;
    if (size > e.pool.size() - e.used) return 0;
    e.blocks.push_back({e.used, size});
    e.used += size;
    return static_cast<int>(e.blocks.size());
}

void* emsLock(int handle, std::uint32_t offset, std::uint32_t length) {
    Ems& e = soundkit::card().ems;
    if (handle <= 0 || static_cast<std::size_t>(handle) > e.blocks.size()) return nullptr;
    const Ems::Block& b = e.blocks[static_cast<std::size_t>(handle - 1)];
    if (offset > b.size || length > b.size - offset) return nullptr;
    return e.pool.data() + b.offset + offset;
}

int vdsInit() { return -1; }
int vdsLockDMA(DDS*) { return -1; }
