// Appending whole lines behind a line a crash cut short: a whole line keeps what it reads as, a cut
// one is blanked, and neither swallows the lines written after it; a writer still writing is waited for.
#include "store/AgentSpool.h"
#include "store/SpoolFiles.h"

#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace pavona {
namespace {

std::string Line(const std::string& key, const std::string& payload) {
    return key + "\t" + std::to_string(PayloadHash(payload)) + "\t" + payload + "\r\n";
}

std::vector<std::string> PendingKeys(TSpool& spool, const std::string& day) {
    std::vector<TSpoolEntry> entries;
    EXPECT_TRUE(spool.Pending(day, entries));
    std::vector<std::string> keys;
    for (const TSpoolEntry& e : entries)
        keys.push_back(e.Key);
    return keys;
}

// A last line without its line break is closed when it reads whole: cut right after its CR (the LF
// alone closes it, so it stays the same good line, which may already be pending or sent) or right
// before it. Anything else is a write cut short, which never made a line: it is blanked, so that it
// is not counted as a damaged line for good. The file never gets shorter.
TEST(SpoolAppend, ALastLineIsClosedWhenItReadsWholeAndBlankedWhenCutShort) {
    const std::string whole = Line("8:1", "{\"x\":1}");
    const std::string cut = whole.substr(0, whole.size() - 1); // without its LF
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::string> keys; // pending after the append
        std::string after;
    };
    const Case cases[] = {
        {"cut after the CR", Line("8:0", "{}") + cut, {"8:0", "8:1", "8:2"},
         Line("8:0", "{}") + cut + "\n" + Line("8:2", "{}")},
        {"cut before the CR", Line("8:0", "{}") + cut.substr(0, cut.size() - 1), {"8:0", "8:1", "8:2"},
         Line("8:0", "{}") + cut.substr(0, cut.size() - 1) + "\r\n" + Line("8:2", "{}")},
        {"cut inside the payload", Line("8:0", "{}") + cut.substr(0, cut.size() - 3), {"8:0", "8:2"},
         Line("8:0", "{}") + std::string(cut.size() - 3, ' ') + "\r\n" + Line("8:2", "{}")},
        {"cut inside the payload, after its CR", Line("8:0", "{}") + "8:1\t1\t{\r", {"8:0", "8:2"},
         Line("8:0", "{}") + std::string(8, ' ') + "\r\n" + Line("8:2", "{}")},
        // Zeros where a disk lost the bytes read as a blank line, not a damaged one.
        {"zeros", Line("8:0", "{}") + std::string(300, '\0'), {"8:0", "8:2"},
         Line("8:0", "{}") + std::string(300, '\0') + "\r\n" + Line("8:2", "{}")},
        {"zeros after a cut line", Line("8:0", "{}") + "8:1\t1" + std::string(300, '\0'), {"8:0", "8:2"},
         Line("8:0", "{}") + std::string(305, ' ') + "\r\n" + Line("8:2", "{}")},
        {"the file's first line cut behind its byte-order mark", bom + "8:1\t12", {"8:2"},
         bom + std::string(6, ' ') + "\r\n" + Line("8:2", "{}")},
        {"whole", Line("8:0", "{}"), {"8:0", "8:2"}, Line("8:0", "{}") + Line("8:2", "{}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WriteFile(dir.File("spool-2026-10-06.jsonl"), c.before);
        TSpool spool(dir.Path(), 0);
        PendingKeys(spool, "2026-10-06");
        ASSERT_TRUE(spool.Append("2026-10-06", "8:2", "{}"));
        EXPECT_EQ(PendingKeys(spool, "2026-10-06"), c.keys);
        EXPECT_EQ(spool.BadLines(), 0);
        EXPECT_EQ(test::ReadFile(dir.File("spool-2026-10-06.jsonl")), c.after);
        // A fresh reader sees the same.
        TSpool fresh(dir.Path(), 0);
        EXPECT_EQ(PendingKeys(fresh, "2026-10-06"), c.keys);
    }
}

// The platform's files, except that the folder's write turn cannot be had.
class NoTurnFiles : public TCountingSpoolFiles {
  public:
    std::unique_ptr<TTurn> TakeTurn(const std::string&) override { return nullptr; }
};

// Without the turn a cut line may be another writer's, still on its way: it is closed as it
// stands (and counted as damaged) rather than blanked.
TEST(SpoolAppend, WithoutTheWriteTurnACutLineIsClosedNotBlanked) {
    test::TempDir dir;
    const std::string cut = Line("8:1", "{\"x\":1}").substr(0, 10);
    test::WriteFile(dir.File("spool-2026-10-06.jsonl"), Line("8:0", "{}") + cut);
    TSpool spool(dir.Path(), 0, std::make_shared<NoTurnFiles>());
    ASSERT_TRUE(spool.Append("2026-10-06", "8:2", "{}"));
    EXPECT_EQ(PendingKeys(spool, "2026-10-06"), (std::vector<std::string>{"8:0", "8:2"}));
    EXPECT_EQ(spool.BadLines(), 1);
    EXPECT_EQ(test::ReadFile(dir.File("spool-2026-10-06.jsonl")), Line("8:0", "{}") + cut + "\r\n" + Line("8:2", "{}"));
}

// Another writer (here this test, holding the folder's turn) is in the middle of its line: an append
// waits for the turn instead of blanking the line, and both lines end up whole.
TEST(SpoolAppend, AnAppendWaitsForAWriterStillWritingItsLine) {
    test::TempDir dir;
    const std::string path = dir.File("spool-2026-10-06.jsonl");
    const std::string other = Line("8:1", "{\"x\":1}");
    test::WriteFile(path, Line("8:0", "{}"));
    std::unique_ptr<TSpoolFiles::TTurn> turn = PlatformSpoolFiles()->TakeTurn(dir.Path());
    ASSERT_NE(turn, nullptr);
    ASSERT_TRUE(platform::AppendToFile(path, other.substr(0, 12)));

    std::atomic<bool> appended = false;
    std::thread writer([&] {
        TSpool spool(dir.Path(), 0);
        EXPECT_TRUE(spool.Append("2026-10-06", "8:2", "{}"));
        appended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(appended) << "the append did not wait for the writer's turn";
    ASSERT_TRUE(platform::AppendToFile(path, other.substr(12)));
    turn.reset();
    writer.join();

    TSpool fresh(dir.Path(), 0);
    EXPECT_EQ(PendingKeys(fresh, "2026-10-06"), (std::vector<std::string>{"8:0", "8:1", "8:2"}));
    EXPECT_EQ(fresh.BadLines(), 0);
}

// A batch of several megabytes is written in pieces: with or without a hint, through the platform's
// gathering write or one joined append, behind a cut line or a whole one, and with a line larger than
// any piece, the file holds exactly the lines in order and a fresh read finds them all.
TEST(SpoolAppend, ALargeBatchIsWrittenWholeAndInOrder) {
    struct Case {
        const char* name;
        std::size_t hint;
        bool joined; // through a layer that knows only Append
        bool cutTail;
    };
    const Case cases[] = {
        {"gathering, no hint, whole tail", 0, false, false},
        {"gathering, exact hint, cut tail", 1, false, true},
        {"joined, small hint, cut tail", 4096, true, true},
        {"joined, no hint, whole tail", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.File("spool-2026-10-06.jsonl");
        const std::string head = Line("8:0", "{}");
        const std::string tail = c.cutTail ? std::string("8:1\t12") : std::string();
        test::WriteFile(path, head + tail);
        std::string expected = head + (c.cutTail ? std::string(tail.size(), ' ') + "\r\n" : std::string());
        std::vector<std::string> keys{"8:0"};
        std::vector<std::pair<std::string, std::string>> lines;
        for (int i = 0; i < 3000; ++i) {
            // Payloads of varied length, and one of 3 MiB in the middle.
            const std::size_t size = i == 1500 ? (std::size_t{3} << 20) : 200 + static_cast<std::size_t>(i % 997);
            lines.emplace_back("9:" + std::to_string(i), "{\"p\":\"" + std::string(size, static_cast<char>('a' + i % 26)) + "\"}");
            expected += Line(lines.back().first, lines.back().second);
            keys.push_back(lines.back().first);
        }
        std::shared_ptr<TSpoolFiles> files = c.joined ? std::make_shared<TCountingSpoolFiles>() : PlatformSpoolFiles();
        TSpool spool(dir.Path(), 0, files);
        PendingKeys(spool, "2026-10-06");
        spool.BeginBatch(c.hint == 1 ? expected.size() - head.size() : c.hint);
        for (const auto& [key, payload] : lines)
            ASSERT_TRUE(spool.Append("2026-10-06", key, payload));
        EXPECT_EQ(spool.EndBatch(), 0);
        EXPECT_TRUE(test::ReadFile(path) == expected) << "the file differs from the lines appended";
        EXPECT_EQ(PendingKeys(spool, "2026-10-06"), keys);
        TSpool fresh(dir.Path(), 0);
        EXPECT_EQ(PendingKeys(fresh, "2026-10-06"), keys);
        EXPECT_EQ(fresh.BadLines(), 0);
    }
}

// Sent files close a cut key with a mark no key reads as, even after its CR: "731:3" followed by a
// CR may be the start of "731:30" no more than any other cut key, but it is no mark either way.
TEST(SpoolAppend, ASentKeyCutAfterItsCarriageReturnMarksNothing) {
    test::TempDir dir;
    test::WriteFile(dir.File("spool-2026-10-06.jsonl"), Line("731:3", "{}") + Line("731:4", "{\"a\":1}"));
    test::WriteFile(dir.File("sent-2026-10-06.txt"), "731:3\r");
    TSpool spool(dir.Path(), 0);
    ASSERT_TRUE(spool.MarkSent("2026-10-06", {"731:4"}));
    EXPECT_EQ(PendingKeys(spool, "2026-10-06"), (std::vector<std::string>{"731:3"}));
    EXPECT_EQ(test::ReadFile(dir.File("sent-2026-10-06.txt")), "731:3\r\t-\r\n731:4\r\n");
}

} // namespace
} // namespace pavona
