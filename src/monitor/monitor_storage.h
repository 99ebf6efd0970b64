#pragma once
// What the monitor holds: its lines, kept small enough for hours of fast traffic.
//
// Every append is one entry. A text entry is one line of UTF-8 (the markers, echoes and
// log lines). A hex entry is a received block kept as its raw bytes, with the column count
// it was shown with; its hex lines are made from the bytes when they are asked for, so a
// received byte costs one byte of storage and not the three of its hex text. Entry data
// lives in append-only chunks, each entry is a 24-byte record, and the lines of an entry
// are found by a binary search on the records' first line numbers.
//
// Past the limit the oldest entries go, a whole chunk at a time, and one line at the top
// says how many bytes were dropped.
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

namespace tarn {

class TMonitorStorage {
public:
    static constexpr std::size_t kDefaultLimit = std::size_t(1) << 30;

    explicit TMonitorStorage(std::size_t limit = kDefaultLimit);

    // One line without line breaks.
    void appendText(QStringView line, std::uint8_t colour);
    // A block shown as ToHex_BYTE shows it with `columns` bytes a line (0: all on one
    // line). An empty block is one empty line. With `marker`, a line ">>>" comes first,
    // kept in the block's record rather than as a line of its own.
    void appendHex(std::span<const std::uint8_t> bytes, std::uint16_t columns, std::uint8_t colour,
                   bool marker = false);
    static constexpr const char16_t *kMarker = u">>>";
    void clear();

    // Storage past which the oldest entries are dropped. Takes effect at the next append.
    void setLimit(std::size_t limit);
    std::size_t limit() const { return FLimit; }

    // Lines as shown: the dropped-bytes line first when anything was dropped.
    qsizetype lineCount() const;
    QString lineText(qsizetype line) const;
    std::uint8_t lineColour(qsizetype line) const;
    // Whether the line is one byte a character (all hex lines are).
    bool lineIsAscii(qsizetype line) const;
    // Characters of the line, without decoding when it is ASCII.
    qsizetype lineLength(qsizetype line) const;

    std::uint64_t droppedBytes() const { return FDroppedBytes; }
    // Lines dropped from the top since the last clear; the pane shifts its positions by it.
    std::uint64_t droppedLines() const { return FDroppedLines; }
    // The line number, counting from the first line ever appended, that lineText calls 0.
    // It grows as lines are dropped; a view keeps its place by moving up as much.
    std::uint64_t lineOrigin() const { return FDroppedLines > 0 ? FDroppedLines - 1 : 0; }
    static QString droppedText(std::uint64_t bytes);

    // Chunk capacity plus the entry records.
    std::size_t storageBytes() const;

    // --- entries, for search ---
    struct TEntryView {
        bool hex;
        std::uint8_t colour;
        std::uint16_t columns;
        std::span<const std::uint8_t> data; // raw bytes, or the line's UTF-8
        qsizetype firstLine;                // of the data, as shown (after a marker line)
    };
    // Entries as they stand; indexes are stable until something is dropped or cleared.
    std::size_t entryCount() const { return FEntries.size(); }
    // Entries ever dropped: entry k here is entry k + entryBase() counting from the start.
    std::uint64_t entryBase() const { return FEntryBase; }
    TEntryView entry(std::size_t index) const;
    // The entry showing `line`, or entryCount() for the dropped-bytes line or past the end.
    std::size_t entryOfLine(qsizetype line) const;

    // The lines a hex block of `n` bytes takes at `columns` a line.
    static std::uint64_t Hex_Lines(std::size_t n, std::uint16_t columns);

private:
    struct TEntry {
        std::uint64_t firstLine; // counting from the first line ever appended
        std::uint32_t chunk;     // counting from the first chunk ever made
        std::uint32_t start;
        std::uint32_t length;
        std::uint16_t columns;
        std::uint8_t colour;
        std::uint8_t flags;
    };
    static_assert(sizeof(TEntry) == 24);
    // Chunks are mapped pages of their own, so dropping or clearing gives the memory back
    // to the system at once instead of leaving it in the allocator's free lists.
    struct TChunk {
        explicit TChunk(std::size_t bytes);
        ~TChunk();
        TChunk(TChunk &&other) noexcept;
        TChunk &operator=(TChunk &&) = delete;
        std::uint8_t *data;
        std::uint32_t size;
        std::uint32_t used = 0;
    };
    enum : std::uint8_t { kHex = 1, kAscii = 2, kMarked = 4 };

    std::uint8_t *Reserve(std::uint32_t length, std::uint32_t &chunk, std::uint32_t &start);
    void Push(std::uint32_t chunk, std::uint32_t start, std::uint32_t length, std::uint16_t columns,
              std::uint8_t colour, std::uint8_t flags);
    void Enforce_Limit();
    std::uint64_t Entry_Lines(const TEntry &e) const;
    const std::uint8_t *Data(const TEntry &e) const;
    // The entry and the line within it; false for the dropped-bytes line.
    bool Locate(qsizetype line, std::size_t &entry, std::uint64_t &sub) const;
    std::uint64_t First_Line() const;
    std::uint64_t End_Line() const;
    std::size_t Chunk_Size() const;

    std::deque<TChunk> FChunks;
    std::deque<TEntry> FEntries;
    std::uint64_t FChunkBase = 0;
    std::uint64_t FEntryBase = 0;
    std::uint64_t FEndLine = 0; // first line after the last entry, counting from the start
    std::uint64_t FDroppedBytes = 0;
    std::uint64_t FDroppedLines = 0;
    std::size_t FLimit;
};

} // namespace tarn
