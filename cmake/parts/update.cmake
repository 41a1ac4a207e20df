# Self-updates: the portable update logic (both trees) and its Win32 side,
# the update server and signing key settings, the tests and the fuzz targets.

set(ZORVEK_UPDATE_HOST "updates.zorvek.app" CACHE STRING
  "Host of the update server: the manifest is fetched from https://HOST/zorvek/update.json")
set(ZORVEK_UPDATE_PUBLIC_KEY
  "0f1050e014cdbde3fce0533769d4588d5392a5f8a6225b67c51d7a5d70aa14c4a3433225c224d781a56ac9f61404e4a81f6b0186825106e0bea4821df9efeb52"
  CACHE STRING "Public key of the release manifest signer: 128 hex digits, X then Y of the P-256 point")
if(NOT ZORVEK_UPDATE_PUBLIC_KEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "ZORVEK_UPDATE_PUBLIC_KEY must be hexadecimal (128 digits: X then Y)")
endif()
string(LENGTH "${ZORVEK_UPDATE_PUBLIC_KEY}" update_key_length)
if(NOT update_key_length EQUAL 128)
  message(FATAL_ERROR "ZORVEK_UPDATE_PUBLIC_KEY has ${update_key_length} digits; it needs 128 (X then Y)")
endif()
if(NOT ZORVEK_UPDATE_HOST MATCHES "^[A-Za-z0-9.:-]+$")
  message(FATAL_ERROR "ZORVEK_UPDATE_HOST must be a host name, optionally with :port")
endif()

file(GLOB update_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/update/*.cpp)
set(update_win_sources ${update_sources})
list(FILTER update_sources EXCLUDE REGEX "_win\\.cpp$")
list(FILTER update_win_sources INCLUDE REGEX "_win\\.cpp$")
add_library(zorvek_update STATIC ${update_sources})
target_include_directories(zorvek_update PUBLIC ${CMAKE_SOURCE_DIR}/src/update)
# The shell's AppState holds the update records, so whatever includes its
# header sees this module's headers too.
target_include_directories(zorvek_core INTERFACE ${CMAKE_SOURCE_DIR}/src/update)
target_link_libraries(zorvek_update PUBLIC zorvek_core)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/update/update_check.cpp PROPERTIES COMPILE_DEFINITIONS
  "ZORVEK_UPDATE_HOST=\"${ZORVEK_UPDATE_HOST}\";ZORVEK_UPDATE_PUBLIC_KEY=\"${ZORVEK_UPDATE_PUBLIC_KEY}\"")

list(APPEND ZORVEK_WIN_LIBS zorvek_update)
if(ZORVEK_WINDOWS)
  # WinHTTP, BCrypt and the installer start join the Win32 shell.
  list(APPEND ZORVEK_WIN_PART_SOURCES ${update_win_sources})
endif()

# Manifest vectors signed at build time with a throwaway key (also the fuzz seeds).
set(update_vectors_dir ${CMAKE_BINARY_DIR}/update-vectors)
add_custom_command(
  OUTPUT ${update_vectors_dir}/update_vectors.hpp
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/update/make_vectors.py
          ${CMAKE_SOURCE_DIR}/scripts/sign-manifest ${update_vectors_dir} ${PROJECT_VERSION}
  DEPENDS ${CMAKE_SOURCE_DIR}/tests/update/make_vectors.py ${CMAKE_SOURCE_DIR}/scripts/sign-manifest
  COMMENT "Signing the manifest test vectors with a throwaway key"
  VERBATIM)
add_custom_target(update_vectors DEPENDS ${update_vectors_dir}/update_vectors.hpp)

if(ZORVEK_TESTS)
  # Portable tests, in both trees: signatures are checked with OpenSSL
  # natively and with the program's BCrypt routine under Wine.
  file(GLOB update_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/update/*_test.cpp)
  list(FILTER update_test_sources EXCLUDE REGEX "_(win|e2e)_test\\.cpp$")
  if(ZORVEK_WINDOWS)
    zorvek_add_gtest(update_tests SOURCES ${update_test_sources} ${CMAKE_SOURCE_DIR}/tests/update/bcrypt_verifier_win.cpp
      LIBS zorvek_win LABELS update)
  else()
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)
    zorvek_add_gtest(update_tests SOURCES ${update_test_sources} ${CMAKE_SOURCE_DIR}/tests/update/openssl_verifier.cpp
      LIBS zorvek_update OpenSSL::Crypto LABELS update)
  endif()
  target_include_directories(update_tests PRIVATE ${update_vectors_dir})
  add_dependencies(update_tests update_vectors)

  if(NOT ZORVEK_WINDOWS)
    # The signer refuses what the client refuses: the same release cases as the vectors.
    add_test(NAME native.SignManifest.RefusesWhatClientsRefuse
      COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/update/sign_manifest_test.py
              ${CMAKE_SOURCE_DIR}/scripts/sign-manifest ${update_vectors_dir} ${PROJECT_VERSION})
    set_tests_properties(native.SignManifest.RefusesWhatClientsRefuse PROPERTIES LABELS update TIMEOUT 120)
  endif()

  if(ZORVEK_WINDOWS)
    # Win32 tests and end-to-end tests, each run beside its own loopback HTTP server.
    set(update_with_server ${CMAKE_SOURCE_DIR}/tests/update/with-server ${CMAKE_SOURCE_DIR}/scripts/wine-exec)
    add_executable(update_stub_installer ${CMAKE_SOURCE_DIR}/tests/update/stub_installer_win.cpp)
    target_link_options(update_stub_installer PRIVATE -municode)

    # The test executables take the wrapper as their emulator when they are made.
    set(update_saved_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${update_with_server})
    file(GLOB update_win_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/update/*_win_test.cpp)
    zorvek_add_gtest(update_win_tests SOURCES ${update_win_test_sources} ${CMAKE_SOURCE_DIR}/tests/update/test_server_win.cpp
      LIBS zorvek_win LABELS update TIMEOUT 120)
    add_dependencies(update_win_tests update_stub_installer)

    file(GLOB update_e2e_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/update/*_e2e_test.cpp)
    set(update_e2e_support ${CMAKE_SOURCE_DIR}/tests/update/test_server_win.cpp ${CMAKE_SOURCE_DIR}/tests/update/e2e_fixture_win.cpp)
    zorvek_add_gtest(update_e2e_tests SOURCES ${update_e2e_sources} ${update_e2e_support}
      LIBS zorvek_e2e_driver zorvek_win SERIAL LABELS e2e TIMEOUT 120)
    add_dependencies(update_e2e_tests zorvek_test update_stub_installer)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${update_saved_emulator})

    # HTTPS: one run of its own, beside servers with a test CA's certificate.
    # It has its own Wine prefix, server and display, so it needs no lock on the shared one.
    add_executable(update_https_tests ${CMAKE_SOURCE_DIR}/tests/update/update_https_e2e.cpp ${update_e2e_support})
    target_include_directories(update_https_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(update_https_tests PRIVATE zorvek_e2e_driver zorvek_win gmock gtest_main)
    add_dependencies(update_https_tests zorvek_test update_stub_installer)
    add_test(NAME win.UpdateOverHttps
      COMMAND ${CMAKE_SOURCE_DIR}/tests/update/with-server --tls ${CMAKE_SOURCE_DIR}/scripts/wine-exec
              $<TARGET_FILE:update_https_tests>)
    set_tests_properties(win.UpdateOverHttps PROPERTIES TIMEOUT 240 LABELS e2e
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endif()

# The manifest reader with the text helpers it needs, on any bytes.
set(update_fuzz_sources SOURCES ${CMAKE_SOURCE_DIR}/src/update/manifest.cpp ${CMAKE_SOURCE_DIR}/src/base/text.cpp
  ${CMAKE_SOURCE_DIR}/src/base/json_text.cpp
  LIBS zorvek_json DEPENDS update_vectors)
zorvek_add_fuzzer(update_envelope ${CMAKE_SOURCE_DIR}/tests/fuzz/update_envelope_fuzz.cpp ${update_fuzz_sources}
  SEEDS ${update_vectors_dir}/seeds/envelope)
zorvek_add_fuzzer(update_release ${CMAKE_SOURCE_DIR}/tests/fuzz/update_release_fuzz.cpp ${update_fuzz_sources}
  SEEDS ${update_vectors_dir}/seeds/release)
zorvek_add_fuzzer(update_version ${CMAKE_SOURCE_DIR}/tests/fuzz/update_version_fuzz.cpp ${update_fuzz_sources}
  SEEDS ${update_vectors_dir}/seeds/version)
zorvek_add_fuzzer(update_hex ${CMAKE_SOURCE_DIR}/tests/fuzz/update_hex_fuzz.cpp ${update_fuzz_sources}
  SEEDS ${update_vectors_dir}/seeds/hex)
