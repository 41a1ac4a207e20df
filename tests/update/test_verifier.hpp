// The ECDSA verifier the portable update tests run the manifest checks
// with: OpenSSL natively, the program's own BCrypt routine under Wine.
#pragma once
#include "manifest.hpp"

namespace zorvek::test {

EcdsaVerifier test_ecdsa_verifier();

}  // namespace zorvek::test
