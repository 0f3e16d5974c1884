// Block pool against the general heap for the node traffic of a transfer's arrival map.
#include "pool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace {

using PoolMap =
    std::map<uint32_t, uint8_t, std::less<uint32_t>, gallocator_static<std::pair<const uint32_t, uint8_t>>>;
using HeapMap = std::map<uint32_t, uint8_t>;

// One transfer's worth of arrivals: 4096 blocks counted, then the map dropped.
template <typename Map> void arrivalMap(benchmark::State& state)
{
    // Each iteration builds a fresh map and drops it at the end of the loop body, so every node is
    // both allocated and freed inside the timed region.
    for (auto _ : state) {
        Map arrivals;
        // Every key from 1 to 4096 is new, so operator[] inserts one node per block before the
        // increment sets its value to 1.
        for (uint32_t block = 1; block <= 4096; ++block)
            arrivals[block] += 1;
        benchmark::DoNotOptimize(arrivals.size());
    }
    // Items are inserted blocks: 4096 for each iteration.
    state.SetItemsProcessed(state.iterations() * 4096);
}

struct Node {
    unsigned char bytes[48];
};

void poolSingle(benchmark::State& state)
{
    gallocator_static<Node> allocator;
    for (auto _ : state) {
        // One allocate and one deallocate per iteration times a single block's round trip, without
        // the map's tree work.
        Node* n = allocator.allocate(1);
        benchmark::DoNotOptimize(n);
        allocator.deallocate(n, 1);
    }
}

void heapSingle(benchmark::State& state)
{
    std::allocator<Node> allocator;
    for (auto _ : state) {
        Node* n = allocator.allocate(1);
        benchmark::DoNotOptimize(n);
        allocator.deallocate(n, 1);
    }
}

// Each pool run is named beside its heap counterpart so the two read side by side.
BENCHMARK(arrivalMap<PoolMap>)->Name("arrival_map/pool");
BENCHMARK(arrivalMap<HeapMap>)->Name("arrival_map/heap");
BENCHMARK(poolSingle)->Name("single_block/pool");
BENCHMARK(heapSingle)->Name("single_block/heap");

} // namespace

BENCHMARK_MAIN();
