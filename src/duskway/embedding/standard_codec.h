/*
 * Turns Value trees into bytes and back. Writer appends a type byte and then the payload,
 * recursing through lists and maps; Reader follows the same layout and throws DecodeError on input
 * it cannot accept. The method functions put calls and answers on top of these two, writing
 * several values into one buffer one after another.
 */
#pragma once

// The standard binary message codec (null, booleans, 32- and 64-bit
// integers, doubles, strings, byte arrays, lists, maps) and the method codec
// on top of it. Header-only: the program and plugin libraries share it.

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vyrcodec {

struct Value;
using List = std::vector<Value>;
using Map = std::vector<std::pair<Value, Value>>;  // keeps order
using Bytes = std::vector<uint8_t>;

// Holds one message value as a variant, with null as the default. Maps are vectors of pairs, so
// equality depends on order: {a: 1, b: 2} differs from {b: 2, a: 1}.
struct Value {
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, Bytes, List, Map> v;
    Value() = default;
    template<typename T>
    Value(T x) : v(std::move(x))
    {}
    // Sends literals to the string alternative. The template alone would leave the choice to the
    // variant's conversion rules, which before C++20 preferred bool for a pointer.
    Value(const char *s) : v(std::string(s)) {}
    bool operator==(const Value &o) const { return v == o.v; }
};

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// These bytes go on the wire, so both sides must agree on them. A value not listed here makes
// Reader throw.
enum Type : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kList = 12,
    kMap = 13
};

class Writer {
public:
    std::vector<uint8_t> out;

    // Writes a length or element count in one, three or five bytes. 253 is the single byte 253;
    // 254 no longer fits that form, as it marks a 16-bit count. So 300 becomes 254, 44, 1 and
    // 70000 becomes 255, 112, 17, 1, 0.
    void size(size_t n)
    {
        if (n < 254) {
            out.push_back(uint8_t(n));
        } else if (n <= 0xffff) {
            out.push_back(254);
            raw(uint16_t(n));
        } else {
            out.push_back(255);
            raw(uint32_t(n));
        }
    }
    template<typename T>
    void raw(T x)
    {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &x, sizeof(T));  // little-endian hosts only
        out.insert(out.end(), b, b + sizeof(T));
    }
    void align(size_t n)
    {
        while (out.size() % n)
            out.push_back(0);
    }
    void value(const Value &val)
    {
        struct Visit {
            Writer &w;
            void operator()(std::monostate) { w.out.push_back(kNull); }
            void operator()(bool b) { w.out.push_back(b ? kTrue : kFalse); }
            void operator()(int32_t i)
            {
                w.out.push_back(kInt32);
                w.raw(i);
            }
            void operator()(int64_t i)
            {
                w.out.push_back(kInt64);
                w.raw(i);
            }
            void operator()(double d)
            {
                w.out.push_back(kFloat64);
                // The padding comes after the type byte and counts from the start of out. A double
                // encoded alone has its type at offset 0, seven zeros, and its eight bytes from
                // offset 8, 16 bytes in total.
                w.align(8);
                w.raw(d);
            }
            void operator()(const std::string &s)
            {
                w.out.push_back(kString);
                w.size(s.size());
                w.out.insert(w.out.end(), s.begin(), s.end());
            }
            void operator()(const Bytes &b)
            {
                w.out.push_back(kUint8List);
                w.size(b.size());
                w.out.insert(w.out.end(), b.begin(), b.end());
            }
            void operator()(const List &l)
            {
                w.out.push_back(kList);
                w.size(l.size());
                for (const auto &x : l)
                    w.value(x);
            }
            void operator()(const Map &m)
            {
                w.out.push_back(kMap);
                // The count is of pairs, so twice as many values follow.
                w.size(m.size());
                for (const auto &kv : m) {
                    w.value(kv.first);
                    w.value(kv.second);
                }
            }
        };
        std::visit(Visit{*this}, val.v);
    }
};

class Reader {
public:
    Reader(const uint8_t *data, size_t n) : p(data), end(data + n), begin(data) {}
    bool atEnd() const { return p == end; }

    Value value(int depth = 0)
    {
        // The outermost value has depth 0, so 64 levels of nesting are accepted and a value at
        // depth 65 throws. This bounds the recursion whatever the input says.
        if (depth > 64)
            throw DecodeError("nesting too deep");
        const uint8_t type = byte();
        switch (type) {
        case kNull: return Value();
        case kTrue: return Value(true);
        case kFalse: return Value(false);
        case kInt32: return Value(raw<int32_t>());
        case kInt64: return Value(raw<int64_t>());
        case kFloat64: align(8); return Value(raw<double>());
        case kString: {
            const size_t n = size();
            need(n);
            std::string s(reinterpret_cast<const char *>(p), n);
            p += n;
            return Value(std::move(s));
        }
        case kUint8List: {
            const size_t n = size();
            need(n);
            Bytes b(p, p + n);
            p += n;
            return Value(std::move(b));
        }
        case kList: {
            const size_t n = size();
            List l;
            // The list grows as elements are read and nothing is reserved from n. A huge count in
            // a short message therefore ends in a DecodeError at the first missing byte instead of
            // a huge allocation.
            for (size_t i = 0; i < n; ++i)
                l.push_back(value(depth + 1));
            return Value(std::move(l));
        }
        case kMap: {
            const size_t n = size();
            Map m;
            for (size_t i = 0; i < n; ++i) {
                // The key is read in its own statement because the order in which function
                // arguments are evaluated is not fixed, and the key comes first in the bytes.
                Value k = value(depth + 1);
                m.emplace_back(std::move(k), value(depth + 1));
            }
            return Value(std::move(m));
        }
        default: throw DecodeError("unknown type " + std::to_string(type));
        }
    }

private:
    void need(size_t n)
    {
        // Compares with the bytes left; computing p + n could pass the end of the buffer before
        // the test.
        if (size_t(end - p) < n)
            throw DecodeError("message ends early");
    }
    uint8_t byte()
    {
        need(1);
        return *p++;
    }
    template<typename T>
    T raw()
    {
        need(sizeof(T));
        T x;
        // Copied because p may not be aligned for T.
        std::memcpy(&x, p, sizeof(T));
        p += sizeof(T);
        return x;
    }
    size_t size()
    {
        const uint8_t b = byte();
        if (b < 254)
            return b;
        if (b == 254)
            return raw<uint16_t>();
        return raw<uint32_t>();
    }
    void align(size_t n)
    {
        while (size_t(p - begin) % n)
            byte();
    }
    const uint8_t *p;
    const uint8_t *end;
    const uint8_t *begin;
};

inline std::vector<uint8_t> encode(const Value &v)
{
    Writer w;
    w.value(v);
    return w.out;
}

inline Value decode(const std::vector<uint8_t> &bytes)
{
    Reader r(bytes.data(), bytes.size());
    Value v = r.value();
    // A message is exactly one value, so leftover bytes are an error.
    if (!r.atEnd())
        throw DecodeError("trailing bytes");
    return v;
}

// Method codec: a call is the method name then its arguments; an answer is
// 0 + result, or 1 + code + message + details; an empty answer means "not implemented".
struct MethodCall {
    std::string method;
    Value arguments;
};

inline std::vector<uint8_t> encodeMethodCall(const MethodCall &call)
{
    // Name and arguments share one Writer, so padding in the arguments counts from the start of
    // the whole call, as it does for the Reader in decodeMethodCall.
    Writer w;
    w.value(Value(call.method));
    w.value(call.arguments);
    return w.out;
}

inline MethodCall decodeMethodCall(const uint8_t *data, size_t n)
{
    Reader r(data, n);
    Value name = r.value();
    // A call that ends after its name gets null arguments. An empty message already throws at the
    // name, and a name that is not a string is refused below.
    Value args = r.atEnd() ? Value() : r.value();
    if (!r.atEnd() || !std::holds_alternative<std::string>(name.v))
        throw DecodeError("not a method call");
    return MethodCall{std::get<std::string>(name.v), std::move(args)};
}

inline std::vector<uint8_t> encodeSuccess(const Value &result)
{
    Writer w;
    w.out.push_back(0);
    w.value(result);
    return w.out;
}

inline std::vector<uint8_t> encodeError(const std::string &code, const std::string &message,
                                        const Value &details = Value())
{
    Writer w;
    w.out.push_back(1);
    w.value(Value(code));
    w.value(Value(message));
    w.value(details);
    return w.out;
}

struct MethodResult {
    enum Kind { success, error, notImplemented } kind = notImplemented;
    Value value;  // success: the result; error: the details
    std::string code;
    std::string message;
};

// Reads the first byte as the kind and the rest as values. An empty answer returns the default
// result, notImplemented. For an error, missing details become null and a code or message that is
// not a string becomes empty, while a first byte other than 0 or 1 throws.
inline MethodResult decodeEnvelope(const std::vector<uint8_t> &bytes)
{
    if (bytes.empty())
        return MethodResult{};
    Reader r(bytes.data() + 1, bytes.size() - 1);
    MethodResult out;
    if (bytes[0] == 0) {
        out.kind = MethodResult::success;
        out.value = r.value();
    } else if (bytes[0] == 1) {
        out.kind = MethodResult::error;
        const Value code = r.value();
        const Value message = r.value();
        out.value = r.atEnd() ? Value() : r.value();
        out.code = std::holds_alternative<std::string>(code.v) ? std::get<std::string>(code.v) : std::string();
        out.message = std::holds_alternative<std::string>(message.v) ? std::get<std::string>(message.v) : std::string();
    } else {
        throw DecodeError("bad envelope");
    }
    if (!r.atEnd())
        throw DecodeError("trailing bytes");
    return out;
}

}  // namespace vyrcodec
