#include "monitor/monitor_storage.h"
#include "i18n/ui_text.h"

#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace tarn {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

TMonitorStorage::TChunk::TChunk(std::size_t bytes) {
    // The size is rounded up to whole pages: with 4096-byte pages, a 5000-byte request maps 8192.
    // The whole rounded size is usable and counted.
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t rounded = (bytes + page - 1) / page * page;
    void *p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed mapping throws, so a chunk never exists without memory.
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    data = static_cast<std::uint8_t *>(p);
    size = static_cast<std::uint32_t>(rounded);
}

TMonitorStorage::TChunk::~TChunk() {
    // A moved-from chunk has a null data pointer and unmaps nothing.
    if (data)
        munmap(data, size);
}

// used is copied along with data, and only data is cleared in the source, because the destructor
// checks nothing else.
TMonitorStorage::TChunk::TChunk(TChunk &&other) noexcept : data(other.data), size(other.size), used(other.used) {
    other.data = nullptr;
}

TMonitorStorage::TMonitorStorage(std::size_t limit) : FLimit(limit) {}

std::size_t TMonitorStorage::Chunk_Size() const {
    // Small enough that dropping one chunk is a small part of the limit, and that the
    // last, partly used chunk wastes little; big enough that allocations are rare.
    return std::clamp<std::size_t>(FLimit / 16, 4096, std::size_t(1) << 20);
}

std::uint64_t TMonitorStorage::Hex_Lines(std::size_t n, std::uint16_t columns) {
    if (n == 0 || columns == 0)
        return 1;
    // This rounds up: 33 bytes at 16 columns take 3 lines.
    return (n + columns - 1) / columns;
}

std::uint64_t TMonitorStorage::Entry_Lines(const TEntry &e) const {
    // A marked block takes one more line, for the marker above its hex.
    return (e.flags & kHex) ? Hex_Lines(e.length, e.columns) + ((e.flags & kMarked) ? 1 : 0) : 1;
}

const std::uint8_t *TMonitorStorage::Data(const TEntry &e) const {
    if (e.length == 0)
        return nullptr;
    // Entries store absolute chunk numbers; subtracting FChunkBase gives the chunk's place in the
    // deque.
    return FChunks[static_cast<std::size_t>(e.chunk - FChunkBase)].data + e.start;
}

std::uint8_t *TMonitorStorage::Reserve(std::uint32_t length, std::uint32_t &chunk, std::uint32_t &start) {
    if (length == 0) {
        // Nothing to hold: it belongs to the newest chunk, so it goes when that does.
        chunk = static_cast<std::uint32_t>(FChunkBase + (FChunks.empty() ? 0 : FChunks.size() - 1));
        start = 0;
        return nullptr;
    }
    // If the newest chunk lacks room, a new chunk is started and the old chunk's unused end stays
    // empty. A block larger than Chunk_Size gets a chunk of its own size.
    if (FChunks.empty() || FChunks.back().size - FChunks.back().used < length) {
        FChunks.emplace_back(std::max<std::size_t>(Chunk_Size(), length));
    }
    TChunk &c = FChunks.back();
    chunk = static_cast<std::uint32_t>(FChunkBase + FChunks.size() - 1);
    start = c.used;
    c.used += length;
    return c.data + start;
}

void TMonitorStorage::Push(std::uint32_t chunk, std::uint32_t start, std::uint32_t length, std::uint16_t columns,
                           std::uint8_t colour, std::uint8_t flags) {
    // The entry's first line is the current end line, and the end then moves past all the lines
    // the entry takes.
    const TEntry e{FEndLine, chunk, start, length, columns, colour, flags};
    FEntries.push_back(e);
    FEndLine += Entry_Lines(e);
    // Checked after every push. The newest chunk is never dropped, so the entry just added
    // survives.
    Enforce_Limit();
}

void TMonitorStorage::appendText(QStringView line, std::uint8_t colour) {
    bool ascii = true;
    for (const QChar c : line)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    std::uint32_t chunk = 0, start = 0;
    // ASCII text is stored one byte per character and flagged, so lineText can use fromLatin1 and
    // lineLength can use the stored length without decoding.
    if (ascii) {
        std::uint8_t *out = Reserve(static_cast<std::uint32_t>(line.size()), chunk, start);
        for (const QChar c : line)
            *out++ = static_cast<std::uint8_t>(c.unicode());
        Push(chunk, start, static_cast<std::uint32_t>(line.size()), 0, colour, kAscii);
    } else {
        const QByteArray utf8 = line.toUtf8();
        std::uint8_t *out = Reserve(static_cast<std::uint32_t>(utf8.size()), chunk, start);
        std::memcpy(out, utf8.constData(), static_cast<std::size_t>(utf8.size()));
        Push(chunk, start, static_cast<std::uint32_t>(utf8.size()), 0, colour, 0);
    }
}

void TMonitorStorage::appendHex(std::span<const std::uint8_t> bytes, std::uint16_t columns, std::uint8_t colour,
                                bool marker) {
    std::uint32_t chunk = 0, start = 0;
    std::uint8_t *out = Reserve(static_cast<std::uint32_t>(bytes.size()), chunk, start);
    if (!bytes.empty())
        std::memcpy(out, bytes.data(), bytes.size());
    // kAscii is set because the hex text made from these bytes is pure ASCII.
    Push(chunk, start, static_cast<std::uint32_t>(bytes.size()), columns, colour,
         kHex | kAscii | (marker ? kMarked : 0));
}

void TMonitorStorage::clear() {
    // Destroying the chunks unmaps them, and the counters are reset so lines and chunks are
    // numbered from zero again.
    FChunks.clear();
    FEntries.clear();
    FEntries.shrink_to_fit();
    FChunkBase = 0;
    FEntryBase = 0;
    FEndLine = 0;
    FDroppedBytes = 0;
    FDroppedLines = 0;
    // The entry records came from the heap; hand its free pages back too.
    malloc_trim(0);
}

void TMonitorStorage::setLimit(std::size_t limit) { FLimit = limit; }

void TMonitorStorage::Enforce_Limit() {
    // Whole chunks go, so the memory is really given back; the newest chunk always stays.
    while (FChunks.size() > 1 && storageBytes() > FLimit) {
        // Entries sit in chunk order, so those at the front that point into the oldest chunk go
        // first, and the dropped counts grow to feed the notice line.
        while (!FEntries.empty() && FEntries.front().chunk <= FChunkBase) {
            const TEntry &e = FEntries.front();
            FDroppedBytes += e.length;
            FDroppedLines += Entry_Lines(e);
            FEntries.pop_front();
            ++FEntryBase;
        }
        FChunks.pop_front();
        ++FChunkBase;
    }
}

std::size_t TMonitorStorage::storageBytes() const {
    // Entry records are counted by number, and each chunk by its full mapped size, including
    // unused space.
    std::size_t bytes = FEntries.size() * sizeof(TEntry);
    for (const TChunk &c : FChunks)
        bytes += c.size;
    return bytes;
}

// With no entries this equals FEndLine, so the lineCount is 0 plus the notice line.
std::uint64_t TMonitorStorage::First_Line() const { return FEntries.empty() ? FEndLine : FEntries.front().firstLine; }

std::uint64_t TMonitorStorage::End_Line() const { return FEndLine; }

qsizetype TMonitorStorage::lineCount() const {
    return static_cast<qsizetype>(End_Line() - First_Line()) + (FDroppedLines > 0 ? 1 : 0);
}

QString TMonitorStorage::droppedText(std::uint64_t bytes) {
    return TUi::tr("…… 已丢弃最早的 %1 字节 ……").arg(bytes);
}

bool TMonitorStorage::Locate(qsizetype line, std::size_t &entry, std::uint64_t &sub) const {
    if (line < 0 || line >= lineCount())
        return false;
    if (FDroppedLines > 0) {
        if (line == 0)
            return false;
        --line;
    }
    const std::uint64_t abs = First_Line() + static_cast<std::uint64_t>(line);
    const auto it = std::upper_bound(FEntries.begin(), FEntries.end(), abs,
                                     [](std::uint64_t l, const TEntry &e) { return l < e.firstLine; });
    entry = static_cast<std::size_t>(it - FEntries.begin()) - 1;
    sub = abs - FEntries[entry].firstLine;
    return true;
}

std::size_t TMonitorStorage::entryOfLine(qsizetype line) const {
    std::size_t entry = 0;
    std::uint64_t sub = 0;
    return Locate(line, entry, sub) ? entry : FEntries.size();
}

QString TMonitorStorage::lineText(qsizetype line) const {
    std::size_t index = 0;
    std::uint64_t sub = 0;
    if (!Locate(line, index, sub))
        return line == 0 && FDroppedLines > 0 ? droppedText(FDroppedBytes) : QString();
    const TEntry &e = FEntries[index];
    const std::uint8_t *data = Data(e);
    if (!(e.flags & kHex))
        return (e.flags & kAscii) ? QString::fromLatin1(reinterpret_cast<const char *>(data), e.length)
                                  : QString::fromUtf8(reinterpret_cast<const char *>(data), e.length);
    if (e.flags & kMarked) {
        if (sub == 0)
            return QString::fromUtf16(kMarker);
        --sub;
    }
    // The line exactly as ToHex_BYTE lays it out: every byte followed by a blank, except
    // that the last line of a block longer than one line loses its final blank.
    const std::size_t n = e.length;
    const std::size_t columns = e.columns == 0 ? n : e.columns;
    const std::size_t begin = static_cast<std::size_t>(sub) * columns;
    const std::size_t end = std::min(n, begin + columns);
    QString out(static_cast<qsizetype>((end - begin) * 3), Qt::Uninitialized);
    QChar *p = out.data();
    for (std::size_t i = begin; i < end; ++i) {
        *p++ = QLatin1Char(kHexDigits[data[i] >> 4]);
        *p++ = QLatin1Char(kHexDigits[data[i] & 15]);
        *p++ = u' ';
    }
    // A 20-byte block at 16 columns: its second line holds bytes 16 to 19, which makes 12
    // characters chopped to 11. A block that fits on one line keeps its final blank.
    if (end == n && e.columns != 0 && n > e.columns)
        out.chop(1);
    return out;
}

std::uint8_t TMonitorStorage::lineColour(qsizetype line) const {
    std::size_t index = 0;
    std::uint64_t sub = 0;
    return Locate(line, index, sub) ? FEntries[index].colour : 0;
}

bool TMonitorStorage::lineIsAscii(qsizetype line) const {
    std::size_t index = 0;
    std::uint64_t sub = 0;
    return Locate(line, index, sub) ? (FEntries[index].flags & kAscii) != 0 : false;
}

qsizetype TMonitorStorage::lineLength(qsizetype line) const {
    std::size_t index = 0;
    std::uint64_t sub = 0;
    // The notice line and lines out of range take their length from the text lineText would
    // return.
    if (!Locate(line, index, sub))
        return lineText(line).size();
    const TEntry &e = FEntries[index];
    if (!(e.flags & kHex))
        return (e.flags & kAscii) ? e.length : lineText(line).size();
    if (e.flags & kMarked) {
        if (sub == 0)
            return 3;
        --sub;
    }
    // This mirrors the arithmetic in lineText, so both give the same length without building a
    // string.
    const std::size_t n = e.length;
    const std::size_t columns = e.columns == 0 ? n : e.columns;
    const std::size_t begin = static_cast<std::size_t>(sub) * columns;
    const std::size_t end = std::min(n, begin + columns);
    qsizetype length = static_cast<qsizetype>((end - begin) * 3);
    if (end == n && e.columns != 0 && n > e.columns)
        --length;
    return length;
}

TMonitorStorage::TEntryView TMonitorStorage::entry(std::size_t index) const {
    const TEntry &e = FEntries[index];
    // The entry's first hex line in display numbers: it skips the notice line when lines have been
    // dropped, and the marker line when the entry is marked.
    const qsizetype first = static_cast<qsizetype>(e.firstLine - First_Line()) + (FDroppedLines > 0 ? 1 : 0) +
                            ((e.flags & kMarked) ? 1 : 0);
    return {(e.flags & kHex) != 0, e.colour, e.columns, {Data(e), e.length}, first};
}

} // namespace tarn
