/*
 * Turns a search text into a byte pattern and finds it in the monitor's stored entries. Received
 * hex blocks are searched as raw bytes, and echo lines are searched after decoding their hex text.
 * Matches_In is the one scanner: next, previous, countAll and rangesIn differ only in the offset
 * window they pass and in whether their callback returns true to go on or false to stop. A match
 * in a hex block may run into later blocks of the same colour, which Next_In_Stream finds within
 * kStreamGap entries, so one match can need several display ranges. Local indexes count entries as
 * stored now, and TSearchMatch.entry adds entryBase so a kept match still names the same entry
 * after old entries are dropped.
 */
#include "monitor/monitor_search.h"
#include "i18n/ui_text.h"

#include "codec/hex_codec.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tarn {

namespace {

// How many entries of other streams (markers, echoes) a match may step over between two
// blocks of its own stream.
constexpr std::size_t kStreamGap = 64;

// The bytes of a line of hex as typed (an echo of a send), after an optional timestamp,
// and the columns of each byte's two digits. False for any other line.
bool Decode_Hex_Line(std::span<const std::uint8_t> text, TBytes &bytes, std::vector<std::uint32_t> *columns) {
    // The output is cleared first so a false return never leaves bytes from an earlier call.
    bytes.clear();
    std::size_t i = 0;
    // Positions holding '0' in this pattern accept any decimal digit, and every other position
    // must match exactly, so the pattern describes the shape of a timestamp rather than one fixed
    // time.
    static constexpr char kStamp[] = "00:00:00.000 ";
    if (text.size() >= 13) {
        bool stamp = true;
        // The loop stops at the first position that fails; a line shorter than 13 characters is
        // treated as having no stamp and is decoded from column 0.
        for (std::size_t k = 0; k < 13 && stamp; ++k)
            stamp = kStamp[k] == '0' ? std::isdigit(text[k]) != 0 : text[k] == static_cast<std::uint8_t>(kStamp[k]);
        if (stamp)
            i = 13;
    }
    // high holds the pending first digit of a pair, or -1 between pairs; highColumn remembers
    // where that digit sits so both digits' columns can be recorded.
    int high = -1;
    std::uint32_t highColumn = 0;
    for (; i < text.size(); ++i) {
        const std::uint8_t c = text[i];
        if (c == ' ')
            continue;
        if (!std::isxdigit(c))
            return false;
        // OR-ing with 0x20 lowercases a letter digit: 'B' (0x42) becomes 'b', giving 11.
        const int nibble = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = nibble;
            highColumn = static_cast<std::uint32_t>(i);
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
            if (columns) {
                columns->push_back(highColumn);
                columns->push_back(static_cast<std::uint32_t>(i));
            }
            high = -1;
        }
    }
    // An odd digit count fails, so "AA 5" is rejected; a line of only blanks, or only a stamp,
    // also fails because it yields no bytes.
    return high < 0 && !bytes.empty();
}

} // namespace

TBytes Search_Pattern(const QString &text, TSearchKind kind, QString &error) {
    error.clear();
    // An empty text is rejected before any conversion, with the same message used when a
    // conversion yields nothing.
    if (text.isEmpty()) {
        error = TUi::tr("请输入要查找的内容");
        return {};
    }
    const UString u = text.toStdU16String();
    TBytes bytes;
    switch (kind) {
    case TSearchKind::skHex: {
        QString digits = text;
        digits.remove(u' ');
        // The blanks are removed first, so only the digits must pair up: "A A55" passes with four
        // digits, while "AA5" fails with three.
        bool ok = digits.size() % 2 == 0;
        for (const QChar c : digits)
            ok = ok && c.unicode() < 0x80 && std::isxdigit(static_cast<unsigned char>(c.unicode()));
        if (!ok) {
            error = TUi::tr("HEX 查找内容必须是成对的十六进制数字（如 AA 55）");
            return {};
        }
        bytes = strToHEXByte(u);
        break;
    }
    case TSearchKind::skANSI: bytes = ToHexByte_ANSI(u); break;
    case TSearchKind::skUnicode: bytes = ToHexByte_Unicode(u); break;
    case TSearchKind::skUTF8: bytes = ToHexByte_UTF8(u); break;
    }
    // Covers an encoding that turns a non-empty text into no bytes.
    if (bytes.empty())
        error = TUi::tr("请输入要查找的内容");
    return bytes;
}

std::size_t TMonitorSearch::Next_In_Stream(std::size_t local) const {
    const auto here = FStore.entry(local);
    // The search looks at no more than kStreamGap entries past local: from entry 10 it checks 11
    // to 74. An entry that is not hex, or has another colour, is stepped over. Reaching the end of
    // that window, or of the storage, returns entryCount.
    for (std::size_t i = local + 1; i < FStore.entryCount() && i <= local + kStreamGap; ++i) {
        const auto e = FStore.entry(i);
        if (e.hex && e.colour == here.colour)
            return i;
    }
    return FStore.entryCount();
}

TBytes TMonitorSearch::Following(std::size_t local, std::size_t n) const {
    TBytes out;
    // Each step restarts the gap window from the block just taken, so a stream can span many gaps.
    // Only as many bytes as are still missing are copied from each block.
    for (std::size_t i = Next_In_Stream(local); out.size() < n && i < FStore.entryCount(); i = Next_In_Stream(i)) {
        const auto data = FStore.entry(i).data;
        out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(n - out.size(), data.size())));
    }
    return out;
}

template <typename F>
void TMonitorSearch::Matches_In(std::size_t local, std::size_t from, std::size_t to, F &&found) const {
    const auto e = FStore.entry(local);
    const std::size_t m = FPattern.size();
    // found returns false to stop the scan early, and every return below keeps that contract.
    if (m == 0 || e.data.empty())
        return;
    if (!e.hex) {
        // An echo line: matches within the line only. Markers and log lines are not hex
        // and end at their first character.
        TBytes bytes;
        if (!Decode_Hex_Line(e.data, bytes, nullptr))
            return;
        // Here offsets count decoded bytes, not characters, so from and to index into the decoded
        // bytes.
        for (std::size_t k = from; k + m <= bytes.size() && k <= to; ++k)
            if (std::memcmp(bytes.data() + k, FPattern.data(), m) == 0 && !found(k))
                return;
        return;
    }
    // An offset window that starts past the block's end has nothing to scan.
    if (from >= e.data.size())
        return;
    // Clamping lets callers pass SIZE_MAX as "to the end".
    to = std::min(to, e.data.size() - 1);
    const std::uint8_t *base = e.data.data();
    // Matches wholly inside the block: memmem is the C library's fast substring search.
    std::size_t at = from;
    while (at + m <= e.data.size() && at <= to) {
        const void *hit = memmem(base + at, e.data.size() - at, FPattern.data(), m);
        if (!hit)
            break;
        const std::size_t k = static_cast<std::size_t>(static_cast<const std::uint8_t *>(hit) - base);
        // A hit past to ends the whole scan. Every tail start is even later than such a hit,
        // because memmem only returns starts at or below size - m.
        if (k > to)
            return;
        if (!found(k))
            return;
        at = k + 1;
    }
    // Matches starting in the last m - 1 bytes run on into the following blocks.
    const std::size_t tailStart = std::max(from, e.data.size() >= m ? e.data.size() - m + 1 : 0);
    // With m == 1 every match fits inside one block, so the memmem loop already found them all.
    if (tailStart > to || m == 1)
        return;
    TBytes joined(e.data.begin() + static_cast<std::ptrdiff_t>(tailStart), e.data.end());
    const TBytes more = Following(local, m - 1);
    joined.insert(joined.end(), more.begin(), more.end());
    // A tail offset k maps back to tailStart + k in the block. With 10 bytes and m = 4, tailStart
    // is 7, and joined holds bytes 7 to 9 plus up to 3 bytes that follow in the stream.
    for (std::size_t k = 0; k + tailStart <= to && k + m <= joined.size(); ++k)
        if (std::memcmp(joined.data() + k, FPattern.data(), m) == 0 && !found(tailStart + k))
            return;
}

std::optional<TSearchMatch> TMonitorSearch::next(TSearchMatch from) const {
    const std::uint64_t base = FStore.entryBase();
    // A start that has already been dropped is moved to the oldest entry still kept.
    if (from.entry < base)
        from = {base, 0};
    for (std::size_t local = static_cast<std::size_t>(from.entry - base); local < FStore.entryCount(); ++local) {
        std::optional<TSearchMatch> hit;
        // Only the starting entry uses from.offset; later entries are scanned from 0. The callback
        // returns false, so the first hit found is the answer.
        Matches_In(local, local == from.entry - base ? from.offset : 0, SIZE_MAX, [&](std::size_t k) {
            hit = TSearchMatch{base + local, k};
            return false;
        });
        if (hit)
            return hit;
    }
    return std::nullopt;
}

std::optional<TSearchMatch> TMonitorSearch::previous(TSearchMatch from) const {
    const std::uint64_t base = FStore.entryBase();
    // A start older than every kept entry has nothing before it that still exists.
    if (from.entry < base || FStore.entryCount() == 0)
        return std::nullopt;
    // A start past the newest entry is clamped to it. same is then false, so that entry is scanned
    // whole.
    std::size_t local = std::min<std::size_t>(static_cast<std::size_t>(from.entry - base), FStore.entryCount() - 1);
    const bool same = local == from.entry - base;
    for (;; --local) {
        const bool first = same && local == from.entry - base;
        // At offset 0 of the starting entry there is nothing before the start, so that entry is
        // skipped.
        if (!first || from.offset > 0) {
            std::optional<TSearchMatch> hit;
            // The callback keeps going, so hit ends on the last match at or below the limit, which
            // is the one nearest before from.
            Matches_In(local, 0, first ? from.offset - 1 : SIZE_MAX, [&](std::size_t k) {
                hit = TSearchMatch{base + local, k};
                return true;
            });
            if (hit)
                return hit;
        }
        if (local == 0)
            return std::nullopt;
    }
}

std::size_t TMonitorSearch::countAll() const {
    std::size_t count = 0;
    // A match that crosses blocks is counted once, in the entry where it starts.
    for (std::size_t local = 0; local < FStore.entryCount(); ++local)
        Matches_In(local, 0, SIZE_MAX, [&](std::size_t) {
            ++count;
            return true;
        });
    return count;
}

std::vector<TTextRange> TMonitorSearch::ranges(const TSearchMatch &match) const {
    std::vector<TTextRange> out;
    const std::uint64_t base = FStore.entryBase();
    if (match.entry < base || match.entry - base >= FStore.entryCount() || FPattern.empty())
        return out;
    std::size_t local = static_cast<std::size_t>(match.entry - base);
    std::size_t offset = match.offset, left = FPattern.size();
    auto position = [](const TMonitorStorage::TEntryView &e, std::size_t k, bool end) {
        // Columns of 0 means the whole block is on one line; max with 1 keeps the division
        // defined. With 16 columns, byte 17 is on line firstLine + 1, at column 3, and its end is
        // column 5, just past its second digit.
        const std::size_t columns = e.columns == 0 ? std::max<std::size_t>(1, e.data.size()) : e.columns;
        return TTextPos{e.firstLine + static_cast<qsizetype>(k / columns),
                        static_cast<qsizetype>(k % columns * 3 + (end ? 2 : 0))};
    };
    if (const auto e = FStore.entry(local); !e.hex) {
        TBytes bytes;
        std::vector<std::uint32_t> columns;
        // The range runs from the first digit of the first matched byte to one past the second
        // digit of the last. A match too long for the decoded bytes gives no range.
        if (Decode_Hex_Line(e.data, bytes, &columns) && match.offset + left <= bytes.size())
            out.push_back({{e.firstLine, columns[2 * match.offset]},
                           {e.firstLine, columns[2 * (match.offset + left - 1) + 1] + 1}});
        return out;
    }
    // Each entry the match covers adds one range, even when that range spans several display
    // lines. The loop follows the same stream Following used, so the ranges match the bytes that
    // were compared.
    while (left > 0 && local < FStore.entryCount()) {
        const auto e = FStore.entry(local);
        // After the first entry, offset is 0 and whole blocks are taken until the pattern is
        // covered.
        const std::size_t n = std::min(left, e.data.size() - offset);
        if (n > 0)
            out.push_back({position(e, offset, false), position(e, offset + n - 1, true)});
        left -= n;
        offset = 0;
        local = Next_In_Stream(local);
    }
    return out;
}

std::vector<TTextRange> TMonitorSearch::rangesIn(qsizetype first, qsizetype last) const {
    std::vector<TTextRange> out;
    if (FPattern.empty() || FStore.entryCount() == 0)
        return out;
    const std::size_t count = FStore.entryCount();
    // entryOfLine returns entryCount for the dropped-bytes notice line and for lines past the end,
    // so both ends are clamped below.
    std::size_t a = FStore.entryOfLine(std::max<qsizetype>(first, 0));
    std::size_t b = FStore.entryOfLine(std::min<qsizetype>(last, FStore.lineCount() - 1));
    if (a >= count)
        a = 0;
    if (b >= count)
        b = count - 1;
    // A match that starts a little above the view can still reach into it.
    a = a > kStreamGap ? a - kStreamGap : 0;
    const std::uint64_t base = FStore.entryBase();
    // All matches from each entry are reported, and each of their ranges is kept only if it
    // overlaps first..last. A match reaching into the view can therefore add just the part that
    // lies in view.
    for (std::size_t local = a; local <= b; ++local)
        Matches_In(local, 0, SIZE_MAX, [&](std::size_t k) {
            for (const TTextRange &r : ranges({base + local, k}))
                if (r.to.line >= first && r.from.line <= last)
                    out.push_back(r);
            return true;
        });
    return out;
}

TSearchMatch TMonitorSearch::positionOfLine(qsizetype line) const {
    const std::size_t local = FStore.entryOfLine(line);
    // The notice line, or a line out of range, searches from the start of the oldest kept entry.
    if (local >= FStore.entryCount())
        return {FStore.entryBase(), 0};
    const auto e = FStore.entry(local);
    const std::size_t columns = e.columns == 0 ? e.data.size() : e.columns;
    // firstLine comes after the marker line, so the marker gives a negative difference, which is
    // clamped to 0. With 16 columns, a block's third line gives offset 32. A line that is not hex
    // always starts at offset 0.
    const std::size_t offset = e.hex ? static_cast<std::size_t>(std::max<qsizetype>(0, line - e.firstLine)) * columns : 0;
    return {FStore.entryBase() + local, offset};
}

} // namespace tarn
