// One read of a window through the reader, as the benchmarks time it: row by row as the report
// cycle reads (each row only counted), or into one vector of the window's rows.
#pragma once

#include "common/Result.h"
#include "pos/AgentPos.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pavona::bench {

// The rows read, or an error when the read failed or handed over other rows than it counted.
inline Result<std::int64_t> ReadWindowRows(TPosReader& reader, TDateTime from, TDateTime to, bool streamed) {
    if (!streamed) {
        Result<std::vector<TSalesRow>> read = reader.SalesLines(from, to);
        if (!read) return Fail(read.Error());
        benchmark::DoNotOptimize(read.Value().data());
        return static_cast<std::int64_t>(read.Value().size());
    }
    std::int64_t seen = 0;
    const Result<std::int64_t> read = reader.SalesLinesEach(
        from, to,
        [&seen](const TSalesRow& r) {
            ++seen;
            benchmark::DoNotOptimize(r.Raw.Seq);
        },
        [&seen] { seen = 0; });
    if (read && seen != read.Value()) return Fail("rows handed over differ from rows read");
    return read;
}

} // namespace pavona::bench
