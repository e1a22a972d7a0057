#pragma once

#include <string>
#include <string_view>

namespace club {

/// The longest name a player may race under, in characters (code points).
inline constexpr std::size_t kNameLimit = 20;

/// Why `name` cannot stand on the leaderboard, or empty when it can: it must be valid UTF-8,
/// from 1 to kNameLimit characters, printable (no control characters, no invisible format
/// characters such as zero-width spaces or direction overrides that would let one name pass
/// for another), and not start or end with a space.
std::string NameProblem(std::string_view name);

/// The form two names are compared in for being the same player's: ASCII letters in lower
/// case, the rest as it is. "Player123456" and "player123456" are one name.
std::string FoldedName(std::string_view name);

/// True for a player key as the game makes them: 64 lower-case hexadecimal digits (32 random
/// bytes).
bool IsPlayerKey(std::string_view key);

/// What the club stores of a player key: its SHA-256 digest, in hexadecimal. The key itself is
/// never stored, so a copy of the database does not let anyone send as the player.
std::string KeyDigest(std::string_view key);

/// The key from an Authorization header's value "Bearer <key>"; empty when the value is not
/// of that form.
std::string BearerKey(std::string_view authorization);

/// A name sent percent-encoded (RFC 3986: "%20" for a space, UTF-8 bytes as %XX), decoded;
/// false when an escape is broken.
bool DecodePercent(std::string_view text, std::string& out);

}
