// Reading a busy POS day: a 50,000-line day through TPosReader::SalesLinesEach and SalesLines (the
// SQLite3 ODBC driver, the SQLite form of SQL_SALES), next to the sqlite3 command-line tool running
// the same rewritten statement on the same file, and to the driver's own fetch with nothing done per
// value.
#include "bench/ReaderRead.h"
#include "bench/SqliteTool.h"
#include "common/Text.h"
#include "platform/Platform.h"
#include "platform/SqlHeaders.h"
#include "pos/AgentPos.h"
#include "pos/ConnString.h"
#include "pos/OdbcConnection.h"
#include "tools/demopos/DemoPos.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace pavona {
namespace {

constexpr std::int64_t kTargetLines = 50000;

struct TBenchDay {
    std::string Path;
    TDateTime Day = 0;
    std::int64_t Lines = 0;
    std::string Error;
};

// Generated once: a sample day tells the lines per receipt, then the day is made with enough
// receipts for about 50,000 lines. The agent's logs go to the same temporary folder.
const TBenchDay& Day() {
    static const TBenchDay day = [] {
        TBenchDay d;
        char dir[] = "/tmp/pavona-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            d.Error = "mkdtemp";
            return d;
        }
        setenv("LOCALAPPDATA", dir, 1);
        setenv("XDG_DATA_HOME", dir, 1);
        d.Path = platform::JoinPath(dir, "pos.db");
        d.Day = EncodeDate(2026, 10, 6);
        demopos::TDemoOptions o;
        o.Seed = 50000;
        o.FirstDay = d.Day;
        const demopos::TDemoResult full = demopos::GenerateDayOfLines(d.Path, o, kTargetLines);
        if (!full.Ok) {
            d.Error = full.Error;
            return d;
        }
        d.Lines = full.Summary.Days.front().GoodsLines + full.Summary.Days.front().DiscountLines;
        return d;
    }();
    return day;
}

// Arg 0: row by row, as the report cycle reads (each row only counted here); arg 1: into one
// vector of the day's rows.
void BM_SalesLinesThroughTheReader(benchmark::State& state) {
    const TBenchDay& d = Day();
    if (!d.Error.empty()) return state.SkipWithError(d.Error.c_str());
    TPosReader reader;
    if (const Result<> connected = reader.Connect("Driver=SQLite3;Database=" + d.Path); !connected)
        return state.SkipWithError(connected.Error().c_str());
    const bool streamed = state.range(0) == 0;
    std::int64_t lines = 0;
    for (auto _ : state) {
        const Result<std::int64_t> read = bench::ReadWindowRows(reader, d.Day, IncDay(d.Day, 1), streamed);
        if (!read) return state.SkipWithError(read.Error().c_str());
        lines = read.Value();
    }
    if (lines != d.Lines) return state.SkipWithError("row count differs");
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SalesLinesThroughTheReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rewritten statement with the window written in as the text the driver binds.
void BM_SalesLinesThroughTheSqliteTool(benchmark::State& state) {
    const TBenchDay& d = Day();
    if (!d.Error.empty()) return state.SkipWithError(d.Error.c_str());
    const std::string command = bench::SqliteToolCommand(d.Path, d.Day, IncDay(d.Day, 1));
    if (command.empty()) return state.SkipWithError("cannot write the statement file");
    std::int64_t lines = 0;
    for (auto _ : state) {
        lines = bench::SqliteToolLines(command);
        if (lines < 0) return state.SkipWithError("sqlite3 failed");
    }
    if (lines != d.Lines) return state.SkipWithError("row count differs");
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SalesLinesThroughTheSqliteTool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The driver alone: the tool's statement run through the SQLite3 ODBC driver on the reader's own
// read-only connection, every column bound in blocks of 256 rows as the reader binds them (texts as
// wide characters for arg 0, as UTF-8 bytes for arg 1), and nothing done with the values. No ODBC
// reader can be cheaper than this, so it tells how much of the reader's cost is the driver's.
void BM_SalesLinesBareDriverFetch(benchmark::State& state) {
    const TBenchDay& d = Day();
    if (!d.Error.empty()) return state.SkipWithError(d.Error.c_str());
    std::string sql = bench::SqliteWindowStatement(d.Day, IncDay(d.Day, 1));
    const TConnTarget target = TranslateConnString("Driver=SQLite3;Database=" + d.Path);
    if (!target.Ok) return state.SkipWithError(target.Error.c_str());
    TOdbcConnection connection;
    try {
        connection.Open(target.OdbcString, 5);
    } catch (const EOdbcError& e) {
        return state.SkipWithError(e.what());
    }
    const bool wide = state.range(0) == 0;
    constexpr SQLULEN kRows = 256, kChars = 1025;
    std::int64_t lines = 0;
    for (auto _ : state) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &stmt)))
            return state.SkipWithError("SQLAllocHandle");
        SQLULEN fetched = 0;
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_BIND_BY_COLUMN)), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            return state.SkipWithError("SQLExecDirect");
        }
        SQLSMALLINT count = 0;
        SQLNumResultCols(stmt, &count);
        std::vector<std::vector<char>> buffers(static_cast<size_t>(count));
        std::vector<std::vector<SQLLEN>> ind(static_cast<size_t>(count), std::vector<SQLLEN>(kRows));
        for (SQLUSMALLINT c = 1; c <= count; ++c) {
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLDescribeCol(stmt, c, nullptr, 0, nullptr, &type, &size, nullptr, nullptr);
            std::vector<char>& b = buffers[c - 1];
            if (type == SQL_BIGINT || type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_TINYINT) {
                b.resize(kRows * sizeof(SQLBIGINT));
                SQLBindCol(stmt, c, SQL_C_SBIGINT, b.data(), sizeof(SQLBIGINT), ind[c - 1].data());
            } else if (type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP) {
                b.resize(kRows * sizeof(SQL_TIMESTAMP_STRUCT));
                SQLBindCol(stmt, c, SQL_C_TYPE_TIMESTAMP, b.data(), sizeof(SQL_TIMESTAMP_STRUCT),
                           ind[c - 1].data());
            } else {
                const SQLLEN each = static_cast<SQLLEN>(kChars * (wide ? sizeof(char16_t) : 4));
                b.resize(kRows * static_cast<size_t>(each));
                SQLBindCol(stmt, c, wide ? SQL_C_WCHAR : SQL_C_CHAR, b.data(), each, ind[c - 1].data());
            }
        }
        lines = 0;
        SQLRETURN r;
        while ((r = SQLFetch(stmt)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(r)) {
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                return state.SkipWithError("SQLFetch");
            }
            lines += static_cast<std::int64_t>(fetched);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    if (lines != d.Lines) return state.SkipWithError("row count differs");
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_SalesLinesBareDriverFetch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace pavona
