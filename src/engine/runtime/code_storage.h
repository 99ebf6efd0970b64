#pragma once
// Storage for instruction records: fixed-size chunks, so records never move once made
// (instructions point at each other, the debugger rewrites records in place) and
// neighbouring instructions sit next to each other in memory.
#include "engine/runtime/instruction.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tarn {

class TatCodeStorage {
public:
    static constexpr std::size_t kChunkRecords = 128;

    TSimplifiedCode *Allocate(TInstruction opcode)
    {
        if (used_ == kChunkRecords || chunks_.empty()) {
            chunks_.push_back(std::make_unique<TSimplifiedCode[]>(kChunkRecords));
            used_ = 0;
        }
        TSimplifiedCode *rec = &chunks_.back()[used_++];
        rec->OpCode = opcode;
        return rec;
    }
    void Clear()
    {
        chunks_.clear();
        used_ = 0;
    }

private:
    std::vector<std::unique_ptr<TSimplifiedCode[]>> chunks_;
    std::size_t used_ = 0;
};

} // namespace tarn
