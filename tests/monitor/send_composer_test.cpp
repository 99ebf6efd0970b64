/*
 * Tests three send-side helpers. Check_HEXText turns hex pairs separated by blanks and CR LF into
 * bytes, or returns false with an error text. Remove_CRLF removes CR LF pairs. File_Piece_Size and
 * File_Echo_Piece build a file's hex echo piece by piece, and the joined pieces must match what
 * ToHex_BYTE gives for the whole stream. The last test sets the global G_BCount column count for
 * each case and puts it back to 16 at the end.
 */
#include "monitor/send_composer.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(CheckHEXText, AcceptsPairedHexAcrossLinesAndExplainsRefusals) {
    struct Row {
        const char16_t *text;
        bool ok;
        TBytes bytes;
        const char16_t *error;
    };
    // CR LF counts as a separator, but a lone LF ("aa\nbb") is refused. Empty or blank-only text
    // gets a different error from malformed text. On any refusal, bytes stays empty.
    const Row rows[] = {
        {u"aa bb\r\ncc", true, {0xAA, 0xBB, 0xCC}, u""},
        {u"0A0b", true, {0x0A, 0x0B}, u""},
        {u"", false, {}, u"没有可供发送的HEX字符串！"},
        {u" \r\n\t", false, {}, u"没有可供发送的HEX字符串！"},
        {u"aab", false, {}, u"发送字符串包含有非法的HEX字符或者格式不正确！"},
        {u"aa\nbb", false, {}, u"发送字符串包含有非法的HEX字符或者格式不正确！"},
        {u"gg", false, {}, u"发送字符串包含有非法的HEX字符或者格式不正确！"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(toUtf8(r.text));
        TBytes bytes;
        UString error;
        EXPECT_EQ(Check_HEXText(r.text, bytes, error), r.ok);
        EXPECT_EQ(bytes, r.bytes);
        EXPECT_EQ(error, UString(r.error));
    }
}

TEST(RemoveCRLF, RemovesPairsOnly) {
    // Only whole CR LF pairs go. The lone CR between b and c and the lone LF before d stay, so the
    // result is "ab\rc\nd".
    EXPECT_EQ(Remove_CRLF(u"a\r\nb\rc\nd\r\n"), u"ab\rc\nd");
}

// Piece by piece, the echo of a file must be the echo of the whole stream.
TEST(FileEchoPiece, PiecesTogetherEchoLikeTheWholeStream) {
    for (std::uint16_t columns : {std::uint16_t(8), std::uint16_t(16), std::uint16_t(1000)}) {
        // G_BCount is the global line width, in bytes, that both ToHex_BYTE and the piece
        // functions read, so each column case sets it before building anything.
        G_BCount = columns;
        for (std::size_t total : {std::size_t(1), std::size_t(8), std::size_t(16), std::size_t(17), std::size_t(100),
                                  std::size_t(4096), std::size_t(5000)}) {
            for (std::size_t wanted : {std::size_t(1), std::size_t(16), std::size_t(1000), std::size_t(4096)}) {
                SCOPED_TRACE(std::to_string(columns) + " columns, " + std::to_string(total) + " bytes, pieces of " +
                             std::to_string(wanted));
                TBytes bytes(total);
                for (std::size_t i = 0; i < total; ++i)
                    bytes[i] = static_cast<std::uint8_t>(i * 13);
                const std::size_t piece = File_Piece_Size(wanted);
                // Each piece must be a whole number of lines, so no line is split between two
                // pieces. At 1000 columns, for example, a requested 4096 cannot be used as it is.
                ASSERT_EQ(piece % columns, 0u);
                UString joined;
                for (std::size_t at = 0; at < total; at += piece) {
                    const std::size_t n = std::min(piece, total - at);
                    // Pieces are joined with CR LF, the same break ToHex_BYTE puts between lines,
                    // because each piece ends at a line end.
                    if (at)
                        joined += u"\r\n";
                    // The last flag is true only for the piece whose end reaches total; the total
                    // size is passed with every piece.
                    joined += File_Echo_Piece(ByteSpan(bytes.data() + at, n), total, at + n == total);
                }
                EXPECT_EQ(joined, ToHex_BYTE(bytes, 16, u" "));
            }
        }
    }
    // Puts the default width back so tests run after this one see 16 columns.
    G_BCount = 16;
}

} // namespace
} // namespace tarn
