#include "platform/core/std_compat.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform {
namespace {

template <class T> T ReadBack(const char* text)
{
    if constexpr (std::is_same_v<T, float>)
        return std::strtof(text, nullptr);
    else
        return std::strtod(text, nullptr);
}

template <class T> std::string Shortest(T value)
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The fewest significant digits that read back as the same value: printf rounds correctly,
    // so the first precision that reads back is the shortest one.
    char scientific[40];
    constexpr int kMaxPrecision = std::numeric_limits<T>::max_digits10 - 1;
    for (int precision = 0; precision <= kMaxPrecision; ++precision) {
        std::snprintf(scientific, sizeof scientific, "%.*e", precision, static_cast<double>(value));
        if (ReadBack<T>(scientific) == value)
            break;
    }
    // "-d.ddde+XX": split into sign, digits and exponent.
    const char* p = scientific;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::string digits;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    const int exponent = std::atoi(p + 1);

    std::string sci = digits.substr(0, 1);
    if (digits.size() > 1)
        sci += "." + digits.substr(1);
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    sci += exponentText;

    std::string fixed;
    const auto n = static_cast<int>(digits.size());
    if (exponent < 0) {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (exponent + 1 >= n) {
        // The value is a whole number then, and fixed notation writes all of its digits.
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(value)));
        fixed = whole;
    } else {
        fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return (negative ? "-" : "") + (fixed.size() <= sci.size() ? fixed : sci);
}

template <class T> bool Read(std::string_view text, T& out)
{
    std::string_view body = text;
    if (!body.empty() && body.front() == '-')
        body.remove_prefix(1);
    // strtod would also skip spaces and read '+' and hexadecimal; from_chars reads none of them.
    if (body.empty() || body.front() == '+' || body.front() == ' ' ||
        !(body.front() == '.' || (body.front() >= '0' && body.front() <= '9') ||
          body.front() == 'i' || body.front() == 'I' || body.front() == 'n' || body.front() == 'N'))
        return false;
    if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X'))
        return false;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    T value;
    if constexpr (std::is_same_v<T, float>)
        value = std::strtof(copy.c_str(), &end);
    else
        value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size())
        return false;
    // A range error is an overflow, or an underflow to zero; a tiny subnormal is still a number.
    if (errno == ERANGE && (std::isinf(value) || value == 0))
        return false;
    out = value;
    return true;
}

}

std::string ShortestText(float value)
{
    return Shortest(value);
}

std::string ShortestText(double value)
{
    return Shortest(value);
}

bool ReadNumber(std::string_view text, float& out)
{
    return Read(text, out);
}

bool ReadNumber(std::string_view text, double& out)
{
    return Read(text, out);
}

}
