// The send log in a temporary data folder: byte-exact records, their agent-log lines, and reading
// the newest records back from the end of the file.
#include "store/AgentSendLog.h"

#include "common/DateTime.h"
#include "common/Text.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "store/AgentLog.h"
#include "store/SpoolFiles.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>

namespace pavona {
namespace {

// What this test program holds on the heap, counted by the replaced allocation functions below:
// how much memory a read needs at its peak, seen without any hook in the reader.
std::atomic<std::int64_t> gHeapHeld{0};
// Highest value gHeapHeld has reached since PeakHeapDuring last reset it; it is only ever raised,
// so a later free inside the measured work cannot hide an earlier high point.
std::atomic<std::int64_t> gHeapPeak{0};
// Using the largest fundamental alignment as the header width keeps the pointer returned after the
// header as aligned as malloc's own, which is all the plain operator new forms need.
constexpr std::size_t kHead = alignof(std::max_align_t); // keeps each block's size

// Every replaced operator new lands here: it mallocs the header plus the request, stores the
// requested size in the header and adds it to gHeapHeld. For example, new of 100 bytes where
// alignof(max_align_t) is 16 mallocs 116 bytes, but held grows by 100. A failed malloc returns
// nullptr before anything is counted.
void* CountedAlloc(std::size_t size) noexcept {
    auto* base = static_cast<unsigned char*>(std::malloc(size + kHead));
    if (!base) return nullptr;
    std::memcpy(base, &size, sizeof size);
    const std::int64_t held = gHeapHeld += static_cast<std::int64_t>(size);
    std::int64_t peak = gHeapPeak.load();
    // compare_exchange_weak reloads peak when it fails, so the loop ends once the stored peak is
    // at least held, whether this thread or another raised it; spurious failures just retry.
    while (held > peak && !gHeapPeak.compare_exchange_weak(peak, held)) {
    }
    return base + kHead;
}

// Null returns at once because it has no header; any other pointer must have come from
// CountedAlloc, since the size is read kHead bytes before it and subtracted from gHeapHeld.
void CountedFree(void* p) noexcept {
    if (!p) return;
    unsigned char* base = static_cast<unsigned char*>(p) - kHead;
    std::size_t size = 0;
    std::memcpy(&size, base, sizeof size);
    gHeapHeld -= static_cast<std::int64_t>(size);
    std::free(base);
}

// Bytes the heap held at most while `work` ran, beyond what it held before.
std::int64_t PeakHeapDuring(const std::function<void()>& work) {
    // The peak is reset to the current holding, so only growth during work counts: held 5000
    // before and 9000 at the highest point gives 4000. Work that only frees gives 0, never a
    // negative number.
    const std::int64_t before = gHeapHeld.load();
    gHeapPeak = before;
    work();
    return gHeapPeak.load() - before;
}

// LogText reads the agent log named for 2026-10-06, so it only sees lines written while a clock
// set to that day is in use.
class AgentSendLogTest : public test::TempDataTest {
  protected:
    std::string LogText() const { return test::ReadFile(DataDir() + "/logs/agent-2026-10-06.log"); }
};

// Fields vary with n so that neighbouring records differ. For n = 12: At is 09:00:12, 12 % 3 == 0
// gives 취소 on the cancel day, Accepted 6, Duplicated 5, Rejected 2, and 12 % 4 == 0 gives the note
// "메모 12".
TSendRecord Record(int n, bool ok = true) {
    TSendRecord r;
    r.At = IncSecond(EncodeDateTime(2026, 10, 6, 9, 0, 0), n);
    r.Kind = n % 3 ? "실적" : "취소";
    r.FileDay = n % 3 ? "2026-10-06" : "2026-10-06-cancel";
    r.Lines = n;
    r.Accepted = n / 2;
    r.Duplicated = n % 7;
    r.Rejected = n % 5;
    r.Ok = ok;
    r.Note = n % 4 ? "" : "메모 " + std::to_string(n);
    return r;
}

// Times are compared through their formatted stamps, so fractions of a second, which the record
// line does not keep, do not count.
void ExpectSame(const TSendRecord& a, const TSendRecord& b) {
    EXPECT_EQ(FormatStamp(a.At), FormatStamp(b.At));
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.FileDay, b.FileDay);
    EXPECT_EQ(a.Lines, b.Lines);
    EXPECT_EQ(a.Accepted, b.Accepted);
    EXPECT_EQ(a.Duplicated, b.Duplicated);
    EXPECT_EQ(a.Rejected, b.Rejected);
    EXPECT_EQ(a.Ok, b.Ok);
    EXPECT_EQ(a.Note, b.Note);
}

TEST_F(AgentSendLogTest, RecordsAreAppendedByteExactAndLogged) {
    FixedClock clock(EncodeDateTime(2026, 10, 6, 9, 40, 1, 123));
    ScopedClock use(clock);
    EXPECT_EQ(SendLogPath(), platform::JoinPath(platform::JoinPath(DataDir(), "spool"), "sendlog.tsv"));

    TSendRecord ok{
        EncodeDateTime(2026, 10, 6, 9, 40, 0, 900), "실적", "2026-10-06", 1, 1, 0, 0, true, "", ""};
    TSendRecord fail{EncodeDateTime(2026, 10, 6, 9, 41, 2),
                     "취소",
                     "2026-10-06-cancel",
                     3,
                     0,
                     0,
                     0,
                     false,
                     "서버\t응답\r\n없음\n끝",
                     ""};
    AppendSendRecord(ok);
    AppendSendRecord(fail);
    // The record carries its own time without the 900 ms. In the note, the tab, the CR LF pair and
    // the lone LF each become one space.
    EXPECT_EQ(test::ReadFile(SendLogPath()),
              "2026-10-06 09:40:00\t실적\t2026-10-06\t1\t1\t0\t0\tok\t\r\n"
              "2026-10-06 09:41:02\t취소\t2026-10-06-cancel\t3\t0\t0\t0\tfail\t"
              "서버 응답 없음 끝\r\n");
    // Agent-log lines carry the fixed clock's time with milliseconds rather than the record's
    // time. Here the tab is kept and each CR and LF becomes its own space, so "\r\n" leaves two
    // spaces.
    EXPECT_EQ(LogText(),
              "2026-10-06 09:40:01.123  정보  전송  실적 1줄 → 받음 1 · 중복 0 · 거절 0 (2026-10-06)\r\n"
              "2026-10-06 09:40:01.123  오류  전송  취소 3줄 실패 — 서버\t응답  없음 끝 "
              "(2026-10-06-cancel)\r\n");

    // Records come back newest first, with the note as the file stores it.
    const std::vector<TSendRecord> back = ReadSendLog(10);
    ASSERT_EQ(back.size(), 2u);
    fail.Note = "서버 응답 없음 끝";
    ExpectSame(back[0], fail);
    ExpectSame(back[1], ok);
    EXPECT_EQ(ReadSendLog(1).size(), 1u);
    EXPECT_TRUE(ReadSendLog(0).empty());
}

TEST_F(AgentSendLogTest, AFailedAppendIsStillLogged) {
    FixedClock clock(EncodeDateTime(2026, 10, 6, 9, 40, 1, 0));
    ScopedClock use(clock);
    platform::MakeDirs(DataDir());
    // A plain file named spool blocks the folder, so the record cannot be written. The failure
    // must still reach the agent log, with the transport's reason in brackets after the file day.
    test::WriteFile(DataDir() + "/spool", "a file where the folder should be");
    // The transport's reason goes to the agent log beside the operator's text.
    AppendSendRecord(TSendRecord{EncodeDateTime(2026, 10, 6, 9, 40, 0), "실적", "2026-10-06", 5, 0, 0, 0,
                                 false, "연결 실패", "CURLE_COULDNT_CONNECT: refused"});
    EXPECT_EQ(LogText(), "2026-10-06 09:40:01.000  오류  전송  실적 5줄 실패 — 연결 실패 (2026-10-06) "
                         "[CURLE_COULDNT_CONNECT: refused]\r\n");
    EXPECT_TRUE(ReadSendLog(10).empty());
}

TEST_F(AgentSendLogTest, DamagedLinesArePassedOver) {
    const std::string good1 = "2026-10-06 09:00:01\t실적\t2026-10-06\t2\t2\t0\t0\tok\t";
    const std::string good2 = "2026-10-06 09:00:02\t취소\t2026-10-06-cancel\tx\t1\t0\t1\tOK";
    platform::MakeDirs(DataDir() + "/spool");
    test::WriteFile(SendLogPath(),
                    "\xEF\xBB\xBF" + good1 + "\r\n" +
                        "2026-10-06 09:00:03\t실적\t2026-10-06\t1\t1\t0\tok\r\n" +    // seven fields
                        "2026-13-06 09:00:04\t실적\t2026-10-06\t1\t1\t0\t0\tok\t\r" + // no date
                        "어제\t실적\t2026-10-06\t1\t1\t0\t0\tok\t\n\n" + good2 + "\r\n" +
                        "2026-10-06 09:00:05\t실");
    // After the BOM is skipped, the seven-field line, month 13, "어제" and the unfinished last line
    // are dropped, and the blank line is skipped. good2 still reads: "x" lines reads as 0, "OK" is
    // not "ok" so Ok is false, and the missing note field is empty.
    const std::vector<TSendRecord> back = ReadSendLog(2000);
    ASSERT_EQ(back.size(), 2u);
    ExpectSame(back[0], TSendRecord{EncodeDateTime(2026, 10, 6, 9, 0, 2), "취소", "2026-10-06-cancel", 0, 1,
                                    0, 1, false, "", ""});
    ExpectSame(back[1], TSendRecord{EncodeDateTime(2026, 10, 6, 9, 0, 1), "실적", "2026-10-06", 2, 2, 0, 0,
                                    true, "", ""});
}

TEST_F(AgentSendLogTest, LargeLogsAreReadNewestFirstFromTheEnd) {
    // Records with every kind of line end, so that chunk borders fall inside characters, lines and
    // CR LF pairs.
    std::mt19937 rng(11);
    std::string text;
    const char* ends[] = {"\r\n", "\n", "\r"};
    std::vector<TSendRecord> all;
    for (int n = 1; n <= 2500; ++n) {
        // Every ninth record is a failure; the random padding gives the lines uneven lengths.
        TSendRecord r = Record(n, n % 9 != 0);
        r.Note += std::string(rng() % 40, 'z') + (n % 2 ? "한글" : "");
        all.push_back(r);
        std::string line = SendRecordLine(r);
        // SendRecordLine ends in CR LF; those two bytes are cut so that one of the three line ends
        // can be chosen at random.
        line.resize(line.size() - 2);
        text += line + ends[rng() % 3];
        if (n % 100 == 0) text += "damaged line\r\n";
    }
    platform::MakeDirs(DataDir() + "/spool");
    test::WriteFile(SendLogPath(), text);
    ASSERT_GT(text.size(), 3u * 64 * 1024);

    // Only the last 2000 of the 2500 records, in reverse file order; the damaged lines are never
    // counted.
    const std::vector<TSendRecord> newest = ReadSendLog(2000);
    ASSERT_EQ(newest.size(), 2000u);
    for (size_t i = 0; i < newest.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSame(newest[i], all[all.size() - 1 - i]);
    }
    EXPECT_EQ(ReadSendLog(100000).size(), 2500u);
}

TEST_F(AgentSendLogTest, DamagedLogsAreReadInBoundedMemory) {
    constexpr size_t kLimit = 64 * 1024;         // longest line read
    constexpr size_t kDamage = 4 * 1024 * 1024;  // a file torn into one line without breaks
    constexpr std::int64_t kHeapBound = 1 << 20; // a quarter of the damage
    std::vector<TSendRecord> all;
    for (int n = 1; n <= 12; ++n)
        all.push_back(Record(n, n % 5 != 0));
    // Records n..m (1-based) as lines; `end` replaces the last line's CR LF.
    auto lines = [&](int n, int m, const std::string& end = "\r\n") {
        std::string text;
        for (int i = n; i <= m; ++i) {
            std::string line = SendRecordLine(all[i - 1]);
            if (i == m) line.replace(line.size() - 2, 2, end);
            text += line;
        }
        return text;
    };
    // A whole record (number kLong) whose line is exactly `size` bytes long without its break.
    constexpr int kLong = 100;
    // bare is the line length with an empty note and without CR LF; the note is padded with 'n' up
    // to size. For example, a bare line of 60 bytes and size 65536 gives a note of 65476 bytes.
    // size must be at least bare.
    auto recordOfSize = [&](size_t size) {
        TSendRecord r = Record(kLong);
        r.Note.clear();
        const size_t bare = SendRecordLine(r).size() - 2;
        r.Note.assign(size - bare, 'n');
        return SendRecordLine(r);
    };
    // 4 MiB of 'x' with a tab every 4099 bytes, 1024 tabs in all, so it splits into fields but
    // never into lines.
    std::string noBreaks(kDamage, 'x');
    for (size_t i = 0; i < noBreaks.size(); i += 4099)
        noBreaks[i] = '\t'; // fields, but no line
    struct Case {
        const char* Name;
        std::string Text;
        int Max;
        std::vector<int> Want; // record numbers, newest first
        std::int64_t MaxBytesRead;
    };
    // A negative MaxBytesRead stands for the length of the case's text.
    const std::int64_t whole = -1; // up to the file size
    const Case cases[] = {
        {"records then no break to the end", lines(1, 5) + noBreaks, 2000, {5, 4, 3, 2, 1}, whole},
        {"a huge line between records",
         lines(1, 5) + noBreaks + "\r\n" + lines(6, 10),
         2000,
         {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         whole},
        {"lone CR and LF around the huge line",
         lines(1, 5, "\r") + noBreaks + "\n" + lines(6, 10, "\r"),
         2000,
         {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         whole},
        {"a huge first line after the BOM",
         "\xEF\xBB\xBF" + noBreaks + "\r\n" + lines(1, 4),
         2000,
         {4, 3, 2, 1},
         whole},
        {"a whole record longer than a line may be",
         lines(1, 3) + recordOfSize(kLimit + 1) + lines(4, 6) + recordOfSize(20 * kLimit) + lines(7, 8),
         2000,
         {8, 7, 6, 5, 4, 3, 2, 1},
         whole},
        {"a record as long as a line may be",
         lines(1, 2) + recordOfSize(kLimit) + lines(3, 3),
         2000,
         {3, kLong, 2, 1},
         whole},
        // Split into a string per tab, such a line held 2 MB.
        {"a line of nothing but tabs, as long as a line may be",
         lines(1, 3) + std::string(kLimit, '\t') + "\r\n" + lines(4, 5),
         2000,
         {5, 4, 3, 2, 1},
         whole},
        {"enough records after the damage",
         lines(1, 5) + noBreaks + "\r\n" + lines(6, 12),
         4,
         {12, 11, 10, 9},
         2 * static_cast<std::int64_t>(kLimit)},
    };
    platform::MakeDirs(DataDir() + "/spool");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::WriteFile(SendLogPath(), c.Text);
        // The counting files record how many bytes the reader pulls from disk, so the reader is
        // called through ReadSendLogFile with them rather than through ReadSendLog.
        TCountingSpoolFiles files;
        std::vector<TSendRecord> back;
        const std::int64_t peak =
            PeakHeapDuring([&] { back = ReadSendLogFile(files, SendLogPath(), c.Max); });
        ASSERT_EQ(back.size(), c.Want.size());
        for (size_t i = 0; i < back.size(); ++i) {
            SCOPED_TRACE(i);
            // The padded note's length depends on the line format, so the kLong record is checked
            // by its line number, an all-'n' note, and a rebuilt line of kLimit plus CR LF.
            if (c.Want[i] == kLong) {
                EXPECT_EQ(back[i].Lines, kLong);
                EXPECT_EQ(back[i].Note, std::string(back[i].Note.size(), 'n'));
                EXPECT_EQ(SendRecordLine(back[i]).size(), kLimit + 2);
            } else {
                ExpectSame(back[i], all[c.Want[i] - 1]);
            }
        }
        // Every byte is read at most once, and the memory held stays far below the damage.
        EXPECT_LE(files.BytesRead,
                  c.MaxBytesRead < 0 ? static_cast<std::int64_t>(c.Text.size()) : c.MaxBytesRead);
        // A quarter of the damage: holding the torn 4 MiB line, or splitting it into fields, would
        // exceed this.
        EXPECT_LT(peak, kHeapBound);
    }
}

} // namespace
} // namespace pavona

// The replaced allocation functions of this test program (the aligned ones stay the library's and
// never see these blocks).
void* operator new(std::size_t size) {
    // When malloc fails, the throwing form raises std::bad_alloc as the standard requires, while
    // the nothrow forms below return null.
    if (void* p = pavona::CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // The array form forwards to the scalar one, so each allocation is counted once.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return pavona::CountedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return pavona::CountedAlloc(size);
}
// Every delete form, sized or not, goes to CountedFree, which takes the size from the block's
// header and ignores the size argument.
void operator delete(void* p) noexcept {
    pavona::CountedFree(p);
}
void operator delete[](void* p) noexcept {
    pavona::CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    pavona::CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    pavona::CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    pavona::CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    pavona::CountedFree(p);
}
