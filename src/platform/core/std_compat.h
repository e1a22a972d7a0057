#pragma once

// The few pieces of the C++20 standard library that the web build's library (libc++ 13, with
// Emscripten 3.1) lacks, written once for every build: both builds include this header where
// they need a piece, and both run the same code.

#if __has_include(<coroutine>)
#include <coroutine>
#else
// libc++ 13 keeps the coroutine types in std::experimental; clang 14 finds them under std too
// (and warns that a later clang will not: the web build silences that warning).
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}
#endif

#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

/// The bits of `from` read as a `To` of the same size (std::bit_cast).
template <class To, class From> To BitCast(const From& from)
{
    static_assert(sizeof(To) == sizeof(From), "BitCast needs types of one size");
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

/// The shortest text that reads back as exactly `value`, written as std::to_chars(first,
/// last, value) writes it: fixed or scientific notation, whichever is shorter (fixed on a
/// tie), "inf", "-inf", "nan" for the values that are not finite. 0.1f is "0.1", 1e10f is
/// "1e+10", 0.0001f is "1e-04".
std::string ShortestText(float value);
std::string ShortestText(double value);

/// Reads all of `text` as a number, as std::from_chars reads a float or a double in general
/// format: an optional '-', digits with an optional point and exponent, or "inf" and "nan";
/// no leading space, '+' or hexadecimal. False, with `out` unchanged, when the text is not one
/// whole number or the number is out of the type's range.
bool ReadNumber(std::string_view text, float& out);
bool ReadNumber(std::string_view text, double& out);

}
