#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

/// A JSON value built up for an answer and written out as text (through nlohmann-json, so
/// every string is escaped as JSON needs). An object keeps its fields in the order set.
class JsonOut
{
public:
    /// An empty object.
    static JsonOut Object();
    /// An empty array.
    static JsonOut Array();

    JsonOut(const JsonOut& other);
    JsonOut& operator=(const JsonOut& other);
    JsonOut(JsonOut&&) noexcept;
    JsonOut& operator=(JsonOut&&) noexcept;
    ~JsonOut();

    /// Sets an object's field (a string that is not valid UTF-8 has its bad bytes replaced).
    JsonOut& Set(std::string_view key, std::string_view value);
    JsonOut& Set(std::string_view key, const char* value);
    JsonOut& Set(std::string_view key, std::int64_t value);
    JsonOut& Set(std::string_view key, int value);
    /// A number that is not finite is written as null.
    JsonOut& Set(std::string_view key, double value);
    JsonOut& Set(std::string_view key, bool value);
    JsonOut& Set(std::string_view key, const JsonOut& value);
    /// Appends to an array.
    JsonOut& Append(const JsonOut& value);

    /// The value as compact JSON text.
    std::string Text() const;

private:
    struct Impl;
    explicit JsonOut(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}
