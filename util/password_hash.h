#pragma once
// Passwords kept only as a salted, slow hash: "pbkdf2-sha256$<iterations>$<salt>$<key>" with the
// salt (16 bytes) and the key (32 bytes) in lower-case hex. Never the password itself.

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 of data (FIPS 180-4).
void sha256(const void* data, size_t length, uint8_t digest[32]);

// PBKDF2 with HMAC-SHA-256 (RFC 8018), `key_length` bytes.
void pbkdf2_sha256(const std::string& password, const uint8_t* salt, size_t salt_length,
                   uint32_t iterations, uint8_t* key, size_t key_length);

// The stored form of a password, with a fresh random salt.
std::string make_password_hash(const std::string& password);

// Whether password matches a stored form; a malformed form matches nothing. The comparison
// takes the same time wherever the keys differ.
bool password_matches(const std::string& password, const std::string& stored);
