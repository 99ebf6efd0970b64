#include "monitor/send_path.h"

#include "monitor/send_composer.h"

#include <memory>

namespace tarn {

TPortWriter::TJobId TSendPath::send(TBytes bytes, TSendEcho echo, UString text, bool counted, TEnded ended,
                                    std::function<void(std::size_t sent)> progress) {
    // What has got out but is not echoed yet: the whole prefix for a text echo (shown only
    // if the send stops short), whole display lines at a time for hex lines.
    struct TState {
        TBytes unechoed;
        std::size_t sent = 0;
    };
    auto state = std::make_shared<TState>();
    const std::size_t total = bytes.size();
    TPortWriter::TJobHooks hooks;
    hooks.accepted = [this, state, echo, counted, total, progress](std::span<const std::uint8_t> piece) {
        state->sent += piece.size();
        if (FSinks.accepted)
            FSinks.accepted(piece);
        if (counted && FSinks.count)
            FSinks.count(piece.size());
        if (echo != TSendEcho::seNone)
            state->unechoed.insert(state->unechoed.end(), piece.begin(), piece.end());
        // Lines in the middle of a stream go out as soon as two or more are complete; the
        // last lines wait for the end, which knows how the stream finishes.
        const std::size_t columns = G_BCount;
        if (echo == TSendEcho::seHexLines && columns != 0 && state->sent < total) {
            const std::size_t whole = state->unechoed.size() / columns * columns;
            if (whole > columns) {
                FSinks.echo(File_Echo_Piece(ByteSpan(state->unechoed.data(), whole), total, false));
                state->unechoed.erase(state->unechoed.begin(), state->unechoed.begin() + static_cast<std::ptrdiff_t>(whole));
            }
        }
        if (progress)
            progress(state->sent);
    };
    hooks.ended = [this, state, echo, text = std::move(text), ended](TPortWriter::TSendEnd how, std::size_t sent,
                                                                      std::size_t all) {
        const bool whole = sent == all;
        switch (echo) {
        case TSendEcho::seNone: break;
        case TSendEcho::seText:
            if (whole)
                FSinks.echo(text);
            else if (sent > 0)
                FSinks.echo(ToHex_BYTE(ByteSpan(state->unechoed), 16, u" "));
            break;
        case TSendEcho::seHexLines:
            // An empty stream echoes its empty line; a stream that got nowhere, nothing.
            if (whole || !state->unechoed.empty())
                FSinks.echo(File_Echo_Piece(ByteSpan(state->unechoed), whole ? all : sent, true));
            break;
        }
        if (ended)
            ended(how, sent, all);
    };
    return FWriter.send(std::move(bytes), std::move(hooks));
}

} // namespace tarn
