/*
 * Builds the surroundings an end-to-end update test runs in: SetUp lays out an installed copy,
 * serves a stub installer and fills the environment the program reads. A test then publishes a
 * manifest, starts the copy, and judges it by its log and the files it leaves. One process-wide
 * key signs the manifests, and its public half reaches the program through the sandbox's
 * environment, so signing and checking agree. start_installed hands over the sandbox as it stands,
 * so set_manifest_url belongs before it.
 */
#include "e2e_fixture_win.hpp"

#include "crypto_win.hpp"
#include "test_hex.hpp"
#include "base/text.hpp"
#include "base/text_win.hpp"

namespace zorvek::e2e {

namespace fs = std::filesystem;

Sha256Digest sha256_of(std::string_view bytes) {
    auto hash = sha256_begin();
    sha256_update(std::get<Sha256Hash>(hash), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return std::get<Sha256Digest>(sha256_finish(std::move(std::get<Sha256Hash>(hash))));
}

// Escapes the quote and the backslash and nothing else, so `text` must hold no raw control
// characters such as newlines, which JSON forbids inside strings.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

SigningKey::SigningKey() {
    BCryptOpenAlgorithmProvider(&provider_, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
    BCryptGenerateKeyPair(provider_, &key_, 256, 0);
    // A generated pair cannot export or sign until it is finalized.
    BCryptFinalizeKeyPair(key_, 0);
    uint8_t blob[72];
    ULONG size = 0;
    BCryptExportKey(key_, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob, sizeof blob, &size, 0);
    // The blob is an 8-byte header followed by X and Y of 32 bytes each, 72 in all. Only the point
    // is kept, as 128 hex digits.
    public_hex_ = test::hex_text(std::span(blob + 8, 64));
}

SigningKey::~SigningKey() {
    BCryptDestroyKey(key_);
    BCryptCloseAlgorithmProvider(provider_, 0);
}

std::string SigningKey::sign(std::string_view payload) const {
    Sha256Digest digest = sha256_of(payload);
    uint8_t signature[64];
    ULONG size = 0;
    // BCrypt writes r and s side by side, 32 bytes each, not in DER, so the hex is 128 digits.
    BCryptSignHash(key_, nullptr, digest.data(), ULONG(digest.size()), signature, sizeof signature, &size, 0);
    return test::hex_text(std::span(signature, size));
}

const SigningKey& signing_key() {
    // Made on the first call and kept until the process ends, so the key SetUp passes on is the
    // one publish_signed uses.
    static const SigningKey key;
    return key;
}

void InstalledCopy::SetUp() {
    auto found = test::TestServer::from_environment();
    // A failed assertion leaves SetUp here, before the empty optional would be dereferenced.
    ASSERT_TRUE(found) << "run through tests/update/with-server";
    server = *found;
    installed = sandbox.localappdata() / L"Programs" / L"Zorvek";
    fs::create_directories(installed);
    ASSERT_TRUE(CopyFileW((exe_dir() / L"zorvek_test.exe").c_str(), (installed / L"zorvek.exe").c_str(), FALSE));
    write_file(installed / L"unins000.exe", "");
    updates = sandbox.localappdata() / L"Zorvek" / L"updates";
    stub = read_file(exe_dir() / L"update_stub_installer.exe");
    ASSERT_FALSE(stub.empty());
    server.put("/Zorvek-Setup-1.0.1.exe", stub);
    sandbox.env.push_back({L"ZORVEK_UPDATE_DELAY", L"0"});
    set_manifest_url("/zorvek/update.json");
    sandbox.env.push_back({L"ZORVEK_TEST_UPDATE_PUBLIC_KEY", widen_lossy(signing_key().public_hex())});
}

void InstalledCopy::set_manifest_url(const std::string& path_or_url) {
    // Drops the entry SetUp made, so a later call replaces the URL instead of leaving two values
    // for one variable.
    std::erase_if(sandbox.env, [](const auto& v) { return v.first == L"ZORVEK_UPDATE_URL"; });
    const std::string url = path_or_url.starts_with("/") ? server.url(path_or_url) : path_or_url;
    sandbox.env.push_back({L"ZORVEK_UPDATE_URL", widen_lossy(url)});
}

std::string InstalledCopy::payload(uint64_t size, const Sha256Digest& digest, const std::string& installer_url,
                                   const std::string& version) const {
    // Size and digest are the caller's, so a test can announce values that differ from the file
    // served.
    return "{\"product\":\"Zorvek\",\"version\":" + json_string(version) + ",\"url\":" + json_string(installer_url) +
           ",\"sha256\":\"" + test::hex_text(digest) + "\",\"size\":" + std::to_string(size) + "}";
}

void InstalledCopy::publish(const std::string& payload_text, const std::string& signature) const {
    // The payload travels as a JSON string, not a nested object: once unescaped it is byte for
    // byte the text that was signed.
    server.put("/zorvek/update.json", "{\"payload\":" + json_string(payload_text) + ",\"signature\":\"" + signature + "\"}");
}

Program InstalledCopy::start_installed() { return Program::start_exe(installed / L"zorvek.exe", sandbox, {L"--background"}); }

std::string InstalledCopy::update_log() const { return read_file(updates / L"update.log"); }

bool InstalledCopy::log_has(const std::string& line, std::chrono::milliseconds timeout) const {
    return wait_until([&] { return update_log().find(line) != std::string::npos; }, timeout);
}

void InstalledCopy::expect_nothing_left_behind() const {
    EXPECT_FALSE(fs::exists(updates / L"Zorvek-Setup-1.0.1.exe"));
    EXPECT_TRUE(files_matching(updates, L"", L".partial").empty());
}

void InstalledCopy::expect_installer_started_exactly() const {
    const fs::path record = updates / L"installer-command-line.txt";
    // The stub creates the file before it writes to it, so existence alone could yield an empty
    // record.
    ASSERT_TRUE(wait_until([&] { return fs::exists(record) && !read_file(record).empty(); }, 10s)) << "the installer never ran";
    const std::string installer = path_to_utf8(updates / L"Zorvek-Setup-1.0.1.exe");
    const std::string log = path_to_utf8(updates / L"setup.log");
    const std::string expected = std::string("\"") + installer +
                                 "\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP- /relaunch=1 /LOG=\"" + log + "\"\n";
    const std::string recorded = read_file(record);
    // The record starts with the raw command line. The rest is compared whole below, so an extra
    // or split argument fails.
    EXPECT_EQ(recorded.substr(0, expected.size()), expected);
    // The stub saw its own path and the six switches as separate arguments.
    EXPECT_EQ(recorded.substr(expected.size()),
              installer + "\n/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/SP-\n/relaunch=1\n/LOG=" + log + "\n");
    EXPECT_EQ(read_file(updates / L"Zorvek-Setup-1.0.1.exe"), stub);
    EXPECT_TRUE(files_matching(updates, L"", L".partial").empty());
}

}  // namespace zorvek::e2e
