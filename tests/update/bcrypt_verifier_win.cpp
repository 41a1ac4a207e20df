// Under Wine the portable update tests check signatures with the program's
// own BCrypt routine.
#include "crypto_win.hpp"
#include "test_verifier.hpp"

namespace zorvek::test {

EcdsaVerifier test_ecdsa_verifier() { return verify_ecdsa_p256; }

}  // namespace zorvek::test
