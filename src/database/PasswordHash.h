// Salted slow password hashes for the user records.
//
// Passwords are stored as libsodium's Argon2id string form
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"), which carries its own salt
// and limits and fits the user record's 128-byte field with its terminator.
// The plain text is never stored, logged or shown.
#pragma once

#include <cstddef>

constexpr int kPasswordHashSize = 128; // the stored field, terminator included

// The limits new hashes are made with: libsodium's interactive limits by
// default (2 passes over 64 MiB). Verification always uses the limits stored
// in the hash, so lowering them (tests do) never locks anyone out.
void SetPasswordHashLimits(unsigned long long opsLimit, size_t memLimit);
void ResetPasswordHashLimits();

// Hashes a password into out (kPasswordHashSize bytes). False when the
// library cannot start or memory runs out; out is then empty.
bool HashPassword(char const* password, char* out);

// Tests: the next `succeed` hashes work, then `fail` hashes fail as when
// memory runs out. InjectPasswordHashFailure(0, 0) ends the injection.
void InjectPasswordHashFailure(int succeed, int fail = 1);

// Whether the text is a hash of the form HashPassword makes.
bool IsPasswordHash(char const* stored);

// Checks a password against a stored hash in constant time (for a given
// hash). False for a malformed hash.
bool VerifyPassword(char const* stored, char const* password);
