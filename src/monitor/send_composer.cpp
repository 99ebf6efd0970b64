/*
 * Turns what is typed in the send composer into bytes for the port, with no widgets involved. Hex
 * text is checked, then parsed. Plain text gets an optional CR LF, is encoded as hex in one of
 * three codings and parsed back into bytes. A file send is cut into whole display lines whose
 * echoes join up.
 */
#include "monitor/send_composer.h"

#include <QtGlobal>
#include <algorithm>

namespace tarn {

namespace {

// Visible means above space and not DEL, so text made only of blanks, tabs, line breaks or control
// characters counts as nothing to send.
bool Has_Visible(UStringView text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > u' ' && c != 0x7F; });
}

} // namespace

bool Check_HEXText(UStringView Text, TBytes &Bytes, UString &ErrMsg) {
    if (!Has_Visible(Text)) {
        ErrMsg = fromUtf8(QT_TRANSLATE_NOOP("TUi", "没有可供发送的HEX字符串！"));
        return false;
    }
    if (!Is_HEXText(Text)) {
        ErrMsg = fromUtf8(QT_TRANSLATE_NOOP("TUi", "发送字符串包含有非法的HEX字符或者格式不正确！"));
        return false;
    }
    // Validation runs on the raw text, and only CR LF pairs are stripped before parsing. Bytes is
    // left untouched on either failure.
    Bytes = strToHEXByte(Remove_CRLF(Text));
    return true;
}

UString Remove_CRLF(UStringView Text) {
    UString out;
    out.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        // A CR is dropped only when an LF follows it, so CR CR LF leaves a single CR.
        if (Text[i] == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') {
            ++i;
            continue;
        }
        out += Text[i];
    }
    return out;
}

UString Empty_Text_Message(TTextCoding coding) {
    switch (coding) {
    case TTextCoding::tcANSI: return fromUtf8(QT_TRANSLATE_NOOP("TUi", "没有可供发送的ANSI字符串！"));
    case TTextCoding::tcUnicode: return fromUtf8(QT_TRANSLATE_NOOP("TUi", "没有可供发送的UniCode字符串！"));
    case TTextCoding::tcUTF8: return fromUtf8(QT_TRANSLATE_NOOP("TUi", "没有可供发送的UTF8字符串！"));
    }
    return {};
}

TTextSend Text_Send(UStringView text, TTextCoding coding, bool autoReturn) {
    UString full(text);
    // The CR LF is added only when it is missing, so a text that already ends in one is not
    // doubled.
    if (autoReturn && !(full.size() >= 2 && full.ends_with(u"\r\n")))
        full += u"\r\n";
    TTextSend send;
    switch (coding) {
    case TTextCoding::tcANSI: send.hex = ToHexStr_ANSI(full); break;
    case TTextCoding::tcUnicode: send.hex = ToHexStr_Unicode(full); break;
    case TTextCoding::tcUTF8: send.hex = ToHexStr_UTF8(full); break;
    }
    send.bytes = strToHEXByte(send.hex);
    return send;
}

std::size_t File_Piece_Size(std::size_t wanted) {
    const std::size_t columns = G_BCount == 0 ? 0 : G_BCount;
    if (columns == 0)
        return wanted;
    // Rounds down to whole lines but never below one line: with G_BCount 16, a wanted size of 100
    // gives 96 and a wanted size of 10 gives 16.
    return std::max<std::size_t>(1, wanted / columns) * columns;
}

UString File_Echo_Piece(ByteSpan piece, std::size_t total, bool last) {
    UString hex = ToHex_BYTE(piece, 16, u" ");
    const std::size_t columns = G_BCount;
    if (columns == 0)
        return hex;
    // ToHex_BYTE drops the trailing blank of a stream longer than one line. Only the
    // whole stream's last line loses it, so a piece in the middle gets it back and a
    // one-line last piece of a longer stream gives it up.
    const bool pieceMultiLine = piece.size() > columns;
    const bool streamMultiLine = total > columns;
    // For example, with G_BCount 16 and 40 bytes sent as pieces of 32 and then 8, the 32-byte
    // piece gains a blank and the 8-byte last piece loses its trailing one.
    if (pieceMultiLine && !last)
        hex += u' ';
    else if (!pieceMultiLine && last && streamMultiLine && piece.size() != total && hex.ends_with(u' '))
        hex.pop_back();
    return hex;
}

} // namespace tarn
