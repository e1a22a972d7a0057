/*
 * Builds JSON answers as an ordered nlohmann-json value held in Impl and prints it with Text.
 * Object or Array makes the value, then Set fills an object's fields and Append an array's
 * elements, each returning the same JsonOut so that calls can be chained. Nested values are copied
 * in, so later changes to a child do not reach its parent.
 */
#include "platform/server/json_out.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace platform {

struct JsonOut::Impl
{
    nlohmann::ordered_json value;
};

JsonOut::JsonOut(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

JsonOut JsonOut::Object()
{
    auto impl = std::make_unique<Impl>();
    impl->value = nlohmann::ordered_json::object();
    return JsonOut(std::move(impl));
}

JsonOut JsonOut::Array()
{
    auto impl = std::make_unique<Impl>();
    impl->value = nlohmann::ordered_json::array();
    return JsonOut(std::move(impl));
}

JsonOut::JsonOut(const JsonOut& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}

JsonOut& JsonOut::operator=(const JsonOut& other)
{
    if (this != &other)
        m_impl = std::make_unique<Impl>(*other.m_impl);
    return *this;
}

// A moved-from JsonOut has no Impl: it may only be assigned to or destroyed.
JsonOut::JsonOut(JsonOut&&) noexcept = default;
JsonOut& JsonOut::operator=(JsonOut&&) noexcept = default;
JsonOut::~JsonOut() = default;

JsonOut& JsonOut::Set(std::string_view key, std::string_view value)
{
    // A key set again gets the new value but keeps its first place in the order.
    m_impl->value[std::string(key)] = std::string(value);
    return *this;
}

// Without this overload a string literal would pick the bool one, since pointer to bool is a
// standard conversion and string_view needs a user-defined one.
JsonOut& JsonOut::Set(std::string_view key, const char* value)
{
    return Set(key, std::string_view(value));
}

JsonOut& JsonOut::Set(std::string_view key, std::int64_t value)
{
    m_impl->value[std::string(key)] = value;
    return *this;
}

JsonOut& JsonOut::Set(std::string_view key, int value)
{
    return Set(key, static_cast<std::int64_t>(value));
}

JsonOut& JsonOut::Set(std::string_view key, double value)
{
    if (std::isfinite(value))
        m_impl->value[std::string(key)] = value;
    else
        m_impl->value[std::string(key)] = nullptr;
    return *this;
}

JsonOut& JsonOut::Set(std::string_view key, bool value)
{
    m_impl->value[std::string(key)] = value;
    return *this;
}

JsonOut& JsonOut::Set(std::string_view key, const JsonOut& value)
{
    m_impl->value[std::string(key)] = value.m_impl->value;
    return *this;
}

JsonOut& JsonOut::Append(const JsonOut& value)
{
    m_impl->value.push_back(value.m_impl->value);
    return *this;
}

std::string JsonOut::Text() const
{
    // Indent -1 keeps the text on one line, and replace writes U+FFFD for bad bytes where the
    // default handler would throw.
    return m_impl->value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}
