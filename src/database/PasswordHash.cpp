// Salted slow password hashes for the user records.
#include "database/PasswordHash.h"

#include <sodium.h>

#include <cstring>

// Makes and checks password strings through libsodium. HashPassword draws its cost from the two
// file-wide limits, while VerifyPassword has IsPasswordHash screen the stored text before the
// library recomputes the hash from it. Both start the library on demand, so callers need no set-up
// call.
static_assert(
    crypto_pwhash_argon2id_STRBYTES <= kPasswordHashSize, "hash string must fit the field");

namespace {

unsigned long long gOpsLimit = crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
size_t gMemLimit = crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;

bool SodiumReady()
{
    // sodium_init gives 0 on first success, 1 when already started and -1 on failure; the static
    // keeps that answer, so a failure is not retried.
    static int const ready = sodium_init();
    return ready >= 0;
}

constexpr char kPrefix[] = "$argon2id$";

// Injected failures: hashes to let through, then hashes to fail.
int gInjectSucceed = 0;
int gInjectFail = 0;

bool InjectedFailure()
{
    if (gInjectFail <= 0)
        return false;
    // Successes count down only while failures are pending: with 2 and 1, two hashes pass, the
    // third fails and the fourth runs normally.
    if (gInjectSucceed > 0) {
        --gInjectSucceed;
        return false;
    }
    --gInjectFail;
    return true;
}

} // namespace

void SetPasswordHashLimits(unsigned long long opsLimit, size_t memLimit)
{
    if (opsLimit < crypto_pwhash_argon2id_OPSLIMIT_MIN)
        opsLimit = crypto_pwhash_argon2id_OPSLIMIT_MIN;
    if (memLimit < crypto_pwhash_argon2id_MEMLIMIT_MIN)
        memLimit = crypto_pwhash_argon2id_MEMLIMIT_MIN;
    gOpsLimit = opsLimit;
    gMemLimit = memLimit;
}

void ResetPasswordHashLimits()
{
    gOpsLimit = crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
    gMemLimit = crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
}

void InjectPasswordHashFailure(int succeed, int fail)
{
    gInjectSucceed = succeed > 0 ? succeed : 0;
    gInjectFail = fail > 0 ? fail : 0;
}

bool HashPassword(char const* password, char* out)
{
    out[0] = 0;
    // Injection is asked last, so a null password or a failed start uses up none of its counts.
    if (password == nullptr || !SodiumReady() || InjectedFailure())
        return false;
    char hash[crypto_pwhash_argon2id_STRBYTES];
    if (crypto_pwhash_argon2id_str(hash, password, std::strlen(password), gOpsLimit, gMemLimit)
        != 0)
        return false;
    size_t n = strnlen(hash, sizeof hash);
    if (n >= static_cast<size_t>(kPasswordHashSize))
        return false;
    std::memcpy(out, hash, n + 1);
    return true;
}

bool IsPasswordHash(char const* stored)
{
    // Compares the 10 prefix characters without their terminator; the length test then demands a
    // zero byte within the field.
    return stored != nullptr && std::strncmp(stored, kPrefix, sizeof kPrefix - 1) == 0
        && strnlen(stored, kPasswordHashSize) < static_cast<size_t>(kPasswordHashSize);
}

bool VerifyPassword(char const* stored, char const* password)
{
    if (password == nullptr || !IsPasswordHash(stored) || !SodiumReady())
        return false;
    return crypto_pwhash_argon2id_str_verify(stored, password, std::strlen(password)) == 0;
}
