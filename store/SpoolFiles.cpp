// The platform-backed file operations of the spool and the torn-tail-safe line append.
#include "store/SpoolFiles.h"

#include "common/Text.h"
#include "platform/Platform.h"

#include <algorithm>
#include <fstream>

namespace pavona {
namespace {

class TPlatformTurn final : public TSpoolFiles::TTurn {
  public:
    explicit TPlatformTurn(std::unique_ptr<platform::WriteTurn> turn) : FTurn(std::move(turn)) {}

  private:
    std::unique_ptr<platform::WriteTurn> FTurn;
};

class TPlatformSpoolFiles final : public TSpoolFiles {
  public:
    bool Append(const std::string& path, const std::string& bytes, bool durable) override {
        return platform::AppendToFile(path, bytes, durable);
    }
    bool AppendPieces(const std::string& path, const std::vector<std::string>& pieces, bool durable) override {
        return platform::AppendPiecesToFile(path, pieces, durable);
    }
    bool Replace(const std::string& path, const std::string& bytes) override {
        return platform::ReplaceFileAtomic(path, bytes);
    }
    bool ReadRange(const std::string& path, std::int64_t offset, std::int64_t count,
                   std::string& out) override {
        return ReadFileRange(path, offset, count, out);
    }
    std::int64_t Size(const std::string& path) override {
        return platform::FileExists(path) ? platform::FileSize(path) : -1;
    }
    bool Remove(const std::string& path) override { return platform::RemoveFile(path); }
    bool List(const std::string& dir, std::vector<std::string>& names) override {
        return platform::ListFiles(dir, names);
    }
    bool MakeDirs(const std::string& dir) override { return platform::MakeDirs(dir); }
    bool Overwrite(const std::string& path, std::int64_t offset, const std::string& bytes) override {
        return platform::OverwriteFileRange(path, offset, bytes);
    }
    std::unique_ptr<TTurn> TakeTurn(const std::string& dir) override {
        std::unique_ptr<platform::WriteTurn> turn = platform::TakeWriteTurn(dir);
        if (!turn) return nullptr;
        return std::make_unique<TPlatformTurn>(std::move(turn));
    }
};

using TTailCheck = std::function<bool(std::string_view)>;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Longer than any batch of lines a cycle writes: a tail without a line break beyond this is no write
// of ours cut short, and stays as it is.
constexpr std::int64_t kLongestTail = std::int64_t{32} << 20;
constexpr std::int64_t kTailChunk = std::int64_t{64} << 10;

// Where the file's last line (after its last LF) starts; -1 when that line is longer than
// kLongestTail or cannot be read.
std::int64_t TailStart(TSpoolFiles& files, const std::string& path, std::int64_t size) {
    std::string chunk;
    std::int64_t end = size;
    while (end > 0 && size - end < kLongestTail) {
        const std::int64_t from = std::max<std::int64_t>(0, end - kTailChunk);
        if (!files.ReadRange(path, from, end - from, chunk) || static_cast<std::int64_t>(chunk.size()) != end - from)
            return -1;
        const size_t lf = chunk.rfind('\n');
        if (lf != std::string::npos) return from + static_cast<std::int64_t>(lf) + 1;
        end = from;
    }
    return end == 0 && size <= kLongestTail ? 0 : -1;
}

// Blanks the file's unfinished last line when it does not read whole; true when it did.
bool BlankBrokenTail(TSpoolFiles& files, const std::string& path, std::int64_t size, const TTailCheck& readsWhole) {
    std::int64_t start = TailStart(files, path, size);
    if (start < 0) return false;
    std::string tail;
    if (!files.ReadRange(path, start, size - start, tail) || static_cast<std::int64_t>(tail.size()) != size - start)
        return false;
    // A byte-order mark at the file's start belongs to the file, not to its first line.
    if (start == 0 && StartsWith(tail, kBom)) {
        start += static_cast<std::int64_t>(kBom.size());
        tail.erase(0, kBom.size());
    }
    if (tail.empty() || readsWhole(tail)) return false;
    // Spaces, not a shorter file: readers take a file's size as how far they have read, so a file
    // only ever grows, and a line of spaces reads as no line at all.
    return files.Overwrite(path, start, std::string(tail.size(), ' '));
}

// What closes the file's last line before new lines follow: nothing when it ends in a line break.
std::string Closing(TSpoolFiles& files, const std::string& path, const std::string& tornEnd,
                    const TTailCheck* readsWhole) {
    const std::int64_t size = files.Size(path);
    if (size <= 0) return {};
    std::string last;
    // When the last byte cannot be read the break is written anyway: a blank line costs nothing,
    // a glued line costs a sale.
    if (files.ReadRange(path, size - 1, 1, last) && last == "\n") return {};
    const bool blanked = readsWhole != nullptr && last.size() == 1 && BlankBrokenTail(files, path, size, *readsWhole);
    // A line cut right after its CR lacks only the LF: it already reads whole (and may have been
    // sent as it stands), so the LF alone closes it. A CR LF would leave the line ending in a CR
    // of its own, and a good line would turn into a damaged one.
    const bool onlyLf = !blanked && last == "\r" && tornEnd == "\r\n";
    return onlyLf ? std::string("\n") : tornEnd;
}

} // namespace

std::shared_ptr<TSpoolFiles> PlatformSpoolFiles() {
    static const std::shared_ptr<TSpoolFiles> files = std::make_shared<TPlatformSpoolFiles>();
    return files;
}

bool TCountingSpoolFiles::Append(const std::string& path, const std::string& bytes, bool durable) {
    return PlatformSpoolFiles()->Append(path, bytes, durable);
}
bool TCountingSpoolFiles::Replace(const std::string& path, const std::string& bytes) {
    return PlatformSpoolFiles()->Replace(path, bytes);
}
bool TCountingSpoolFiles::ReadRange(const std::string& path, std::int64_t offset, std::int64_t count,
                                    std::string& out) {
    const bool ok = PlatformSpoolFiles()->ReadRange(path, offset, count, out);
    ++Reads;
    BytesRead += static_cast<std::int64_t>(out.size());
    return ok;
}
std::int64_t TCountingSpoolFiles::Size(const std::string& path) {
    return PlatformSpoolFiles()->Size(path);
}
bool TCountingSpoolFiles::Remove(const std::string& path) {
    return PlatformSpoolFiles()->Remove(path);
}
bool TCountingSpoolFiles::List(const std::string& dir, std::vector<std::string>& names) {
    return PlatformSpoolFiles()->List(dir, names);
}
bool TCountingSpoolFiles::MakeDirs(const std::string& dir) {
    return PlatformSpoolFiles()->MakeDirs(dir);
}
bool TCountingSpoolFiles::Overwrite(const std::string& path, std::int64_t offset, const std::string& bytes) {
    return PlatformSpoolFiles()->Overwrite(path, offset, bytes);
}
std::unique_ptr<TSpoolFiles::TTurn> TCountingSpoolFiles::TakeTurn(const std::string& dir) {
    return PlatformSpoolFiles()->TakeTurn(dir);
}

const char* const kSentTornEnd = "\t-\r\n";

bool AppendLinesTo(TSpoolFiles& files, const std::string& path, const std::string& lines, bool durable,
                   const std::string& tornEnd) {
    const std::string closing = Closing(files, path, tornEnd, nullptr);
    return files.Append(path, closing.empty() ? lines : closing + lines, durable);
}

bool AppendDayLines(TSpoolFiles& files, const std::string& path, std::vector<std::string>&& pieces, bool durable,
                    const TTailCheck& readsWhole) {
    const std::unique_ptr<TSpoolFiles::TTurn> turn = files.TakeTurn(platform::ParentDir(path));
    std::string closing = Closing(files, path, "\r\n", turn ? &readsWhole : nullptr);
    if (!closing.empty()) pieces.insert(pieces.begin(), std::move(closing));
    return files.AppendPieces(path, pieces, durable);
}

bool TSpoolFiles::AppendPieces(const std::string& path, const std::vector<std::string>& pieces, bool durable) {
    if (pieces.size() == 1) return Append(path, pieces.front(), durable);
    std::size_t bytes = 0;
    for (const std::string& p : pieces)
        bytes += p.size();
    std::string joined;
    joined.reserve(bytes);
    for (const std::string& p : pieces)
        joined += p;
    return Append(path, joined, durable);
}

bool ReadFileRange(const std::string& path, std::int64_t offset, std::int64_t count, std::string& out) {
    out.clear();
    if (offset < 0) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::int64_t size = static_cast<std::int64_t>(in.tellg());
    if (size < 0) return false;
    if (offset >= size) return true;
    std::int64_t want = size - offset;
    if (count >= 0 && count < want) want = count;
    in.seekg(offset, std::ios::beg);
    out.resize(static_cast<size_t>(want));
    in.read(out.data(), want);
    out.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

} // namespace pavona
