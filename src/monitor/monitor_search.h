#pragma once
// Search in the monitor: a byte sequence looked for in the traffic the monitor keeps as
// bytes (received blocks) and in the lines that show hex as typed (the echoes of sends).
// A block's display lines are one run of bytes, and blocks of the same colour (direction)
// follow on from each other, so a match across a line break or across two reads is still
// found; in an echo line a match lies within the line.
#include "monitor/monitor_pane.h"
#include "monitor/monitor_storage.h"
#include "codec/ustring.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarn {

enum class TSearchKind { skHex, skANSI, skUnicode, skUTF8 };

// The bytes a search text stands for: hex pairs (blanks anywhere, as the composer takes
// them) or the text in one of the three encodings. Empty with `error` set when the text is
// not usable.
TBytes Search_Pattern(const QString &text, TSearchKind kind, QString &error);

// Where a match starts: entry (counting every entry ever appended) and byte offset in it.
struct TSearchMatch {
    std::uint64_t entry = 0;
    std::size_t offset = 0;
    friend auto operator<=>(const TSearchMatch &, const TSearchMatch &) = default;
};

class TMonitorSearch {
public:
    explicit TMonitorSearch(const TMonitorStorage &storage) : FStore(storage) {}

    void setPattern(TBytes pattern) { FPattern = std::move(pattern); }
    const TBytes &pattern() const { return FPattern; }

    // The first match starting at or after `from`; the last one starting before it.
    std::optional<TSearchMatch> next(TSearchMatch from) const;
    std::optional<TSearchMatch> previous(TSearchMatch from) const;
    // Every match, in order (for a count; the benchmark uses it).
    std::size_t countAll() const;

    // The display ranges of a match, one for each entry it covers.
    std::vector<TTextRange> ranges(const TSearchMatch &match) const;
    // The ranges of all matches touching the lines first..last.
    std::vector<TTextRange> rangesIn(qsizetype first, qsizetype last) const;
    // The position of a line's first byte, to search from.
    TSearchMatch positionOfLine(qsizetype line) const;

private:
    // Matches starting in entry `local` (an index into the storage as it stands), in
    // order, those at offsets from..to only.
    template <typename F> void Matches_In(std::size_t local, std::size_t from, std::size_t to, F &&found) const;
    // Up to `n` bytes following entry `local` in its stream.
    TBytes Following(std::size_t local, std::size_t n) const;
    std::size_t Next_In_Stream(std::size_t local) const;

    const TMonitorStorage &FStore;
    TBytes FPattern;
};

} // namespace tarn
