#pragma once
// The engine's universal value: every stack slot, variable, argument and result.
//
// A Variant is 16 bytes: a classic 16-bit type code (so VarType() in scripts prints the
// numbers users know), an ownership flag, and an 8-byte payload. Scalars live in the
// payload; text, arrays and interfaces live in a reference-counted body that is shared
// on copy and copied on write. ByRef variants point at another Variant they do not own.
//
// Rules (operands are dereferenced once first; "str" is text; integer kinds are Smallint,
// ShortInt, Byte, Word, Integer, LongWord, Int64, UInt64, with Boolean as -1/0 and Empty as 0):
//
//   conversion        Empty        Null    Boolean         text
//   toBoolean         False        error   itself          "true"/"false" (any case) or a number <> 0
//   toInteger/Int64   0            error   True = -1       integer text ($1F, 0x1F too) or real text, rounded half-even
//   toDouble          0            error   True = -1       real or integer text
//   toUString         ''           error   'True'/'False'  itself
//   toDateTime        0            error   True = -1       number, or "yyyy/m/d h:mm:ss" and its parts
//   (error = "Could not convert variant of type (Null) into type (Boolean|Integer|Int64|Double|UnicodeString)";
//    text that does not parse completely, arrays and interfaces fail the same way with their own type name;
//    reals out of the integer range raise "Variant overflow")
//
//   operator          operands                        result
//   + - *             Null with anything              Null
//                     str + str                       str (concatenation)
//                     integer kinds only              Integer if both are 32-bit kinds and it fits, else Int64;
//                                                     beyond Int64 "Variant overflow" (never a wrapped value)
//                     Currency with integer/Currency  Currency
//                     Date +/- number                 Date; Date - Date gives Double
//                     otherwise (str, Double, ...)    Double ('1' + 2 = 3, '2' * '3' = 6)
//   /                 Null with anything              Null; otherwise Double (x/0 and 0/0 raise)
//   div mod           rounded 64-bit operands         Integer, low 32 bits (Null raises)
//   and or xor        rounded, Boolean True = -1      Integer, low 32 bits (True and True = -1)
//   shl shr           rounded, count mod 64, logical  Integer, low 32 bits
//   **                Double power                    Double
//   concat            text of each, Null as ''        str
//   neg               Null -> Null, Empty -> Integer 0, Integer MIN -> Int64, str -> Double
//   not               rounded operand = 0             Boolean
//   = <> < <= > >=    Null vs Null equal; Null below every other value (Null = x is False)
//                     str vs str: ordinal UTF-16 comparison, case-sensitive
//                     str vs Boolean: the text as a Boolean; Booleans together: False < True
//                     Empty is 0 against numbers, '' against text, False against Booleans
//                     str vs number: the text as a number ('1' < 2 is True)
//                     numbers numerically (Boolean True = -1); arrays and interfaces: invalid operation
//   Arrays and interfaces in arithmetic raise "Invalid variant operation".
#include "codec/exception.h"
#include "codec/ustring.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarn {

using TVarType = std::uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varUString = 0x0102;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

// ---- errors (messages are the variant library's own texts) ------------------------------

class EVariantError : public Exception {
public:
    using Exception::Exception;
};
// "Could not convert variant of type (%s) into type (%s)", "Invalid variant type conversion"
class EVariantTypeCastError : public EVariantError {
public:
    using EVariantError::EVariantError;
};
// "Invalid variant operation"
class EVariantInvalidOpError : public EVariantError {
public:
    EVariantInvalidOpError() : EVariantError(u"Invalid variant operation") {}
};
// "Invalid argument"
class EVariantInvalidArgError : public EVariantError {
public:
    EVariantInvalidArgError() : EVariantError(u"Invalid argument") {}
};
// "Variant overflow"
class EVariantOverflowError : public EVariantError {
public:
    EVariantOverflowError() : EVariantError(u"Variant overflow") {}
};
// "Variant or safe array index out of bounds"
class EVariantBadIndexError : public EVariantError {
public:
    EVariantBadIndexError() : EVariantError(u"Variant or safe array index out of bounds") {}
};
// "Invalid variant type"
class EVariantBadVarTypeError : public EVariantError {
public:
    EVariantBadVarTypeError() : EVariantError(u"Invalid variant type") {}
};
// "Error creating variant or safe array", "Invalid array dimension"
class EVariantArrayCreateError : public EVariantError {
public:
    using EVariantError::EVariantError;
};
// Runtime arithmetic errors the variant operators raise.
class EDivByZero : public Exception { // integer div/mod by zero
public:
    EDivByZero() : Exception(u"Division by zero") {}
};
class EZeroDivide : public Exception { // x / 0 with x <> 0
public:
    EZeroDivide() : Exception(u"Floating point division by zero") {}
};
class EInvalidOp : public Exception { // 0 / 0 and other undefined real results
public:
    EInvalidOp() : Exception(u"Invalid floating point operation") {}
};

// The name printed in messages: "Null", "Integer", "UnicodeString", "Array Byte", "ByRef Variant".
UString varTypeAsText(TVarType type);
// Raises EVariantTypeCastError "Could not convert variant of type (from) into type (to)".
[[noreturn]] void raiseVarCastError(TVarType from, TVarType to);

// ---- reference-counted bodies -----------------------------------------------------------

// Shared part of text, arrays and interfaces. The engine and everything holding its values
// run on the one UI thread, so the counts are plain integers: an atomic update on every copy
// of a text or array was a measurable part of each instruction that moves one.
class VariantBody {
public:
    virtual ~VariantBody() = default;
    void addRef() noexcept { ++refs_; }
    void release() noexcept {
        if (--refs_ == 0)
            delete this;
    }
    bool shared() const noexcept { return refs_ > 1; }
    std::int32_t refCount() const noexcept { return refs_; }

private:
    std::int32_t refs_ = 1; // the creating Variant holds the first reference
};

// What a Dispatch/Unknown variant carries. Automation does not exist on this platform;
// the engine may put its own interfaced objects here. Create with new; the Variant that
// receives it takes over the first reference.
class VariantInterface : public VariantBody {};

struct VarArrayBound {
    std::int32_t low;
    std::int32_t high; // high = low - 1 is an empty dimension
};

class Variant {
public:
    // ---- construction -----------------------------------------------------------------
    Variant() noexcept : type_(varEmpty), heap_(false) { v_.u64 = 0; }
    // Integer kinds and Boolean (True = -1) keep their value sign-extended in all 8 bytes.
    Variant(bool b) noexcept : type_(varBoolean), heap_(false) { v_.i64 = b ? -1 : 0; }
    Variant(std::int32_t i) noexcept : type_(varInteger), heap_(false) { v_.i64 = i; }
    Variant(std::int64_t i) noexcept : type_(varInt64), heap_(false) { v_.i64 = i; }
    Variant(double d) noexcept : type_(varDouble), heap_(false) { v_.f64 = d; }
    Variant(UString text);                 // varUString
    Variant(UStringView text);             // varUString
    Variant(const char16_t *text);         // varUString
    // Other arithmetic types must say which kind they want (fromByte, fromLongWord, ...).
    template <class T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, std::int32_t> &&
                 !std::is_same_v<T, std::int64_t> && !std::is_same_v<T, double>)
    Variant(T) = delete;

    static Variant null() noexcept { Variant v; v.type_ = varNull; return v; }
    static Variant fromSmallint(std::int16_t v) noexcept { return scalar(varSmallint, std::int64_t(v)); }
    static Variant fromShortInt(std::int8_t v) noexcept { return scalar(varShortInt, std::int64_t(v)); }
    static Variant fromByte(std::uint8_t v) noexcept { return scalar(varByte, std::int64_t(v)); }
    static Variant fromWord(std::uint16_t v) noexcept { return scalar(varWord, std::int64_t(v)); }
    static Variant fromLongWord(std::uint32_t v) noexcept { return scalar(varLongWord, std::int64_t(v)); }
    static Variant fromUInt64(std::uint64_t v) noexcept { Variant r; r.type_ = varUInt64; r.v_.u64 = v; return r; }
    static Variant fromSingle(float v) noexcept { Variant r; r.type_ = varSingle; r.v_.f32 = v; return r; }
    static Variant fromDate(double v) noexcept { Variant r(v); r.type_ = varDate; return r; }
    static Variant fromError(std::int32_t code) noexcept { return scalar(varError, std::int64_t(code)); }
    // Currency is a fixed-point number with four decimals; raises "Variant overflow" out of range.
    static Variant fromCurrency(double value);
    static Variant fromCurrencyScaled(std::int64_t tenThousandths) noexcept {
        Variant r; r.type_ = varCurrency; r.v_.i64 = tenThousandths; return r;
    }
    // Dispatch (automation) or Unknown (plain interface); takes over one reference, null gives Empty.
    static Variant fromInterface(VariantInterface *intf, bool dispatch);
    // A reference to target (not owned; the target must outlive the reference).
    static Variant byRef(Variant *target) noexcept {
        Variant r; r.type_ = varByRef | varVariant; r.v_.ref = target; return r;
    }
    // A reference to the final variant of target's reference chain.
    static Variant byRefFinal(Variant *target) noexcept;

    // ---- arrays -----------------------------------------------------------------------
    // New array with the given dimensions; elements are the element type's zero
    // (Empty for varVariant, '' for text). Element types: the scalar kinds, varUString
    // (varOleStr and varString give varUString) and varVariant; others raise
    // "Invalid variant type". A bound pair with high < low - 1 raises
    // "Error creating variant or safe array"; no dimension raises "Invalid array dimension".
    static Variant createArray(std::span<const VarArrayBound> bounds, TVarType elementType);
    static Variant createArray(std::initializer_list<VarArrayBound> bounds, TVarType elementType) {
        return createArray(std::span<const VarArrayBound>(bounds.begin(), bounds.size()), elementType);
    }
    // One-dimensional array of varVariant with bounds 0..n-1 holding items (inArrayOf).
    static Variant createVector(std::vector<Variant> items);
    // One-dimensional byte array with low bound 0 (byte streams; compact storage).
    static Variant fromBytes(const std::uint8_t *data, std::size_t size);
    static Variant fromBytes(const TBytes &bytes) { return fromBytes(bytes.data(), bytes.size()); }

    // ---- copying ------------------------------------------------------------------------
    Variant(const Variant &o) noexcept : type_(o.type_), heap_(o.heap_), v_(o.v_) {
        if (heap_) v_.body->addRef();
    }
    Variant(Variant &&o) noexcept : type_(o.type_), heap_(o.heap_), v_(o.v_) {
        o.type_ = varEmpty; o.heap_ = false;
    }
    Variant &operator=(const Variant &o) noexcept {
        if (o.heap_) o.v_.body->addRef(); // before releasing ours: o may be *this
        if (heap_) v_.body->release();
        type_ = o.type_; heap_ = o.heap_; v_ = o.v_;
        return *this;
    }
    [[gnu::always_inline]] Variant &operator=(Variant &&o) noexcept {
        if (this != &o) {
            if (heap_) v_.body->release();
            type_ = o.type_; heap_ = o.heap_; v_ = o.v_;
            o.type_ = varEmpty; o.heap_ = false;
        }
        return *this;
    }
    ~Variant() { if (heap_) v_.body->release(); }
    void clear() noexcept { if (heap_) v_.body->release(); type_ = varEmpty; heap_ = false; v_.u64 = 0; }
    void setNull() noexcept { clear(); type_ = varNull; }
    // An integer kind or Boolean (True = -1) with its value, as the fromXxx forms keep it.
    [[gnu::always_inline]] void setOrdinal(TVarType type, std::int64_t value) noexcept {
        if (heap_) v_.body->release();
        type_ = type; heap_ = false; v_.i64 = value;
    }
    void swap(Variant &o) noexcept { std::swap(type_, o.type_); std::swap(heap_, o.heap_); std::swap(v_, o.v_); }

    // ---- inspection -----------------------------------------------------------------------
    TVarType type() const noexcept { return type_; }
    UString typeName() const { return varTypeAsText(type_); }
    bool isEmpty() const noexcept { return type_ == varEmpty; }
    bool isNull() const noexcept { return type_ == varNull; }
    bool isArray() const noexcept { return (type_ & varArray) != 0; }
    bool isByRef() const noexcept { return (type_ & varByRef) != 0; }
    bool isString() const noexcept { return type_ == varUString; }
    bool isBoolean() const noexcept { return type_ == varBoolean; }
    bool isInterface() const noexcept { return type_ == varDispatch || type_ == varUnknown; }
    // Smallint, Integer, ShortInt, Byte, Word, LongWord, Int64, UInt64.
    bool isIntegerKind() const noexcept;
    // Integer kinds, Single, Double, Currency, Date.
    bool isNumeric() const noexcept;

    // One level of reference followed (the value "of" a slot); a non-reference is itself.
    // Reference chains are followed for at most this many levels: only corrupted compiled
    // code builds chains at all, and it can build cycles, which must not hang the machine.
    static constexpr int kMaxRefChain = 16;
    // The end of the reference chain; none when the chain is longer than kMaxRefChain.
    const Variant *finalTarget() const noexcept {
        const Variant *p = this;
        for (int i = 0; i <= kMaxRefChain; ++i) {
            if (!p->isByRef()) return p;
            p = p->v_.ref;
        }
        return nullptr;
    }
    const Variant &deref() const noexcept { return isByRef() ? *v_.ref : *this; }
    Variant &deref() noexcept { return isByRef() ? *v_.ref : *this; }
    // The variant a ByRef points at, or nullptr.
    Variant *refTarget() const noexcept { return isByRef() ? v_.ref : nullptr; }

    // Payload access without conversion; valid only for the matching exact type.
    std::int32_t rawInteger() const noexcept { return v_.i32; }   // varInteger, varError
    std::int64_t rawInt64() const noexcept { return v_.i64; }     // varInt64, varCurrency (scaled)
    double rawDouble() const noexcept { return v_.f64; }          // varDouble, varDate
    bool rawBoolean() const noexcept { return v_.i16 != 0; }      // varBoolean
    const UString &rawString() const noexcept;                    // varUString
    VariantInterface *rawInterface() const noexcept { return isInterface() ? static_cast<VariantInterface *>(v_.body) : nullptr; }

    // ---- conversions by the variant rules (one reference followed; see the table) -------------
    bool toBoolean() const;
    std::int32_t toInteger() const;
    std::int64_t toInt64() const;
    double toDouble() const;
    // A date-time (days since 30 December 1899, time as the fraction): numbers as toDouble,
    // text as a number or as "yyyy/m/d", "yyyy-m-d", "h:mm[:ss]" or a date followed by a time
    // (the form toUString gives Date values).
    double toDateTime() const;
    UString toUString() const;
    // VarAsType: the value converted to the kind (a scalar kind or varUString/varOleStr/varString).
    Variant asType(TVarType type) const;
    // A byte stream from a one-dimensional array whose elements are 0..255 (byte arrays and
    // variant arrays of small integers); anything else raises "Invalid argument".
    TBytes toBytes() const;

    // ---- the host-call conversions (machine argument readers) ------------------------------
    // Integer: floats rounded half-even, low 32 bits; text with its first ',' read as '.' and
    // rounded; Boolean True = 1; Null, Dispatch, Unknown = 0; the rest by toInteger.
    std::int32_t toHostInteger() const;
    // As toHostInteger with 64-bit results; Int64 taken directly.
    std::int64_t toHostInt64() const;
    // Reals as they are; text as in toHostInteger; Boolean True = 1; Null/interfaces 0.
    double toHostFloat() const;
    // Ordinals and rounded reals as they are (caller keeps 8 or 16 bits); text: first
    // character or 0; Boolean True = 1; anything else 0.
    std::int64_t toHostChar() const;

    // ---- text elements ----------------------------------------------------------------------
    // The one-character text at the 1-based index, '' outside the text.
    Variant stringChar(std::int32_t index) const;
    // Deletes the character at the 1-based index (nothing outside the text) and inserts the
    // text of value there (appended past the end, prepended before the start).
    void stringPutChar(std::int32_t index, const Variant &value);

    // ---- array access (dimensions are 1-based, as in VarArrayHighBound) ------------------------
    // Non-arrays raise "Invalid argument"; a dimension out of range, "Variant or safe array index out of bounds".
    std::int32_t arrayDimCount() const;
    std::int32_t arrayLowBound(std::int32_t dim) const;
    std::int32_t arrayHighBound(std::int32_t dim) const;
    TVarType arrayElementType() const; // varByte, varVariant, ...
    std::size_t arrayElementCount() const;
    // One index per dimension; a wrong count raises "Invalid argument", an index outside its
    // bounds "Variant or safe array index out of bounds". Put converts the value to the
    // element type (any value for varVariant arrays) and detaches a shared body first.
    Variant arrayGet(std::span<const std::int32_t> indexes) const;
    void arrayPut(std::span<const std::int32_t> indexes, const Variant &value);
    Variant arrayGet(std::initializer_list<std::int32_t> idx) const {
        return arrayGet(std::span<const std::int32_t>(idx.begin(), idx.size()));
    }
    void arrayPut(std::initializer_list<std::int32_t> idx, const Variant &value) {
        arrayPut(std::span<const std::int32_t>(idx.begin(), idx.size()), value);
    }
    // One-dimensional arrays at index i, as arrayGet/arrayPut with one index do. They return
    // false, having done nothing, for anything else (other arrays, non-arrays, i outside the
    // bounds), so that the caller's general path handles and reports those.
    bool tryVectorGet(std::int32_t i, Variant &out) const;
    bool tryVectorPut(std::int32_t i, const Variant &value);
    // The element itself, for updating a nested array in place (a[i][j] := x) without the
    // read-modify-write copy. varVariant arrays only (nullptr for other element types);
    // detaches a shared body first. Use the pointer at once: copying or changing the array
    // afterwards makes it stale.
    Variant *arrayElementForWrite(std::span<const std::int32_t> indexes);
    // VarArrayRedim: new high bound of the last dimension, elements kept, new ones zero.
    void arrayRedim(std::int32_t highBound);
    // ---- appends in place (the machine's S := S + X) ---------------------------------------
    // The holders of this value's body, 0 for a value without one.
    std::int32_t bodyRefCount() const noexcept { return heap_ ? v_.body->refCount() : 0; }
    bool sharesBodyWith(const Variant &o) const noexcept { return heap_ && o.heap_ && v_.body == o.v_.body; }
    // The body's identity (nullptr without one), for checking later that a slot still holds it.
    const void *bodyId() const noexcept { return heap_ ? v_.body : nullptr; }
    // Appends to this text's body even when it is shared: every other holder sees the change.
    // Only for callers that know who the other holders are (varUString only).
    void appendTextInPlace(UStringView text);
    // Cuts this text's body back to length characters (undoes appendTextInPlace).
    void truncateTextInPlace(std::size_t length);

    // Byte arrays only (nullptr otherwise): the elements in order, without copying.
    const std::uint8_t *arrayBytes() const noexcept;
    std::uint8_t *arrayBytesMutable(); // detaches a shared body

private:
    struct StrBody;
    struct ArrBody;
    friend struct VariantAccess;

    static Variant scalar(TVarType t, std::int64_t v) noexcept {
        Variant r; r.type_ = t; r.v_.i64 = v; return r;
    }
    StrBody *str() const noexcept;
    ArrBody *arr() const noexcept;
    ArrBody *arrForWrite();
    // arrayPut's store once the element's offset is known (self is the dereferenced array).
    static void putAt(Variant &self, ArrBody *current, std::size_t at, const Variant &value);

    TVarType type_;
    bool heap_; // v_.body holds a reference
    std::uint8_t reserved_[5] = {};
    union Payload {
        std::int16_t i16;
        std::int32_t i32;
        std::int64_t i64;
        std::uint64_t u64;
        float f32;
        double f64;
        VariantBody *body;
        Variant *ref;
    } v_;
};

static_assert(sizeof(Variant) == 16, "the machine stack relies on 16-byte variants");

// ---- operators ----------------------------------------------------------------------------

enum class VarOp : std::uint8_t {
    Add, Sub, Mul, Slash, // variant arithmetic
    IntDiv, Mod,          // div, mod: Integer
    And, Or, Xor,         // bitwise on rounded operands: Integer
    Shl, Shr,             // Integer
    Power,                // Double
    Concat,               // text, Null as ''
};
enum class VarCmp : std::uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

constexpr bool intCompare(VarCmp op, std::int64_t x, std::int64_t y) noexcept
{
    switch (op) {
    case VarCmp::Equal: return x == y;
    case VarCmp::NotEqual: return x != y;
    case VarCmp::Less: return x < y;
    case VarCmp::LessEqual: return x <= y;
    case VarCmp::Greater: return x > y;
    case VarCmp::GreaterEqual: return x >= y;
    }
    return false;
}

// Out-of-line general cases; the inline wrappers below catch the common Integer/Int64 pairs.
Variant variantBinaryOpSlow(VarOp op, const Variant &a, const Variant &b);
bool variantCompareSlow(VarCmp op, const Variant &a, const Variant &b);

// Integer and Int64 keep their value sign-extended in the payload, so the fast paths below
// read both through rawInt64.
inline bool variantIsFastInt(TVarType t) noexcept { return t == varInteger || t == varInt64; }

// The operands are taken as they are; the machine dereferences them first.
inline Variant variantBinaryOp(VarOp op, const Variant &a, const Variant &b) {
    if (variantIsFastInt(a.type()) && variantIsFastInt(b.type()) && (op == VarOp::Add || op == VarOp::Sub)) {
        std::int64_t r;
        const bool overflow = op == VarOp::Add ? __builtin_add_overflow(a.rawInt64(), b.rawInt64(), &r)
                                               : __builtin_sub_overflow(a.rawInt64(), b.rawInt64(), &r);
        if (!overflow) {
            if (a.type() == varInteger && b.type() == varInteger && r == std::int32_t(r))
                return Variant(std::int32_t(r));
            return Variant(r);
        }
    }
    return variantBinaryOpSlow(op, a, b);
}
inline bool variantCompare(VarCmp op, const Variant &a, const Variant &b) {
    if (variantIsFastInt(a.type()) && variantIsFastInt(b.type())) {
        return intCompare(op, a.rawInt64(), b.rawInt64());
    }
    return variantCompareSlow(op, a, b);
}
inline Variant variantAdd(const Variant &a, const Variant &b) { return variantBinaryOp(VarOp::Add, a, b); }
inline Variant variantConcat(const Variant &a, const Variant &b) { return variantBinaryOp(VarOp::Concat, a, b); }
inline bool variantEquals(const Variant &a, const Variant &b) { return variantCompare(VarCmp::Equal, a, b); }
Variant variantNeg(const Variant &a);
Variant variantNot(const Variant &a); // Boolean: rounded operand = 0

// ---- number <-> text (also used by the system library) --------------------------------------

// The classic general format: up to `precision` significant digits (15 for Double, 7 for
// Single), '.' as decimal separator, exponent form ("1E15", "1E-6") when the value has more
// integer digits than the precision or is below 1E-5; "NAN", "INF", "-INF".
UString formatFloatGeneral(double value, int precision = 15);
// Whole text (surrounding blanks allowed) as decimal integer, "$1F" or "0x1F" hex.
bool tryTextToInt64(UStringView text, std::int64_t &out);
// Whole text as a real number ("1.5", "-2e3", ".5") or as tryTextToInt64 accepts it.
bool tryTextToDouble(UStringView text, double &out);
// Rounded to the nearest integer, halves to even (the classic Round).
std::int64_t roundHalfEven(double value); // raises "Variant overflow" outside Int64

// VarArrayCreate of the system library: bounds is a one-dimensional array holding low and
// high bound of each dimension in turn; other shapes raise "Invalid array dimension".
Variant varArrayCreateFromBounds(const Variant &bounds, TVarType elementType);

} // namespace tarn
