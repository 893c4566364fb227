#pragma once
// Standard Base64 (RFC 4648 section 4): alphabet A–Z a–z 0–9 + /, padded with '=' to a multiple of 4.
//
// Decoding is strict and never throws or crashes: it accepts exactly what Base64Encode produces and
// rejects, with a reason,
//   * a length that is not a multiple of 4,
//   * any character outside the alphabet (including whitespace, line breaks and the URL-safe '-' '_'),
//   * '=' anywhere but the last one or two places (and "x=y=" style holes),
//   * non-zero bits in the unused low bits of the last character (non-canonical encodings such as
//     "Zh==" for "f"), so every byte string has exactly one accepted encoding.
// The empty string encodes to and decodes from "".
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ew {

std::string Base64Encode(std::string_view bytes);
std::string Base64Encode(std::span<const std::uint8_t> bytes);

// The decoded bytes, or nullopt with the reason in *error (when given), for example
// "base64: length 5 is not a multiple of 4" or "base64: bad character 0x2a at offset 3".
std::optional<std::string> Base64Decode(std::string_view text, std::string* error = nullptr);

}  // namespace ew
