/*
 * Performs one blocking HTTP GET and streams the body to a callback. The URL is split into host,
 * port and object name, and session, connection and request are opened in that order, each from
 * the one before. A status other than 200 is returned as a number at once, while a failed step
 * returns a text naming that step. For 200, one buffer is refilled until the body ends, and each
 * piece passes the byte limit before the callback sees it.
 */
#include "http_win.hpp"

#include <windows.h>

#include <winhttp.h>

#include <vector>

#include "shell/config.hpp"
#include "base/text_win.hpp"
#include "update_errors_win.hpp"

namespace zorvek {

namespace {

// Closes a WinHTTP handle that was opened.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
    // A copy would close the same handle twice.
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle() {
        if (handle_) WinHttpCloseHandle(handle_);
    }
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_;
};

constexpr int RESOLVE_TIMEOUT_MS = 15'000, CONNECT_TIMEOUT_MS = 15'000, SEND_TIMEOUT_MS = 30'000,
              RECEIVE_TIMEOUT_MS = 60'000;

}  // namespace

HttpOutcome http_get(const std::string& url, uint64_t limit, const BodyConsumer& consume) {
    const std::wstring wide_url = widen_lossy(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into the given string
    // instead of copying. wide_url must therefore outlive the reads of these parts.
    parts.dwSchemeLength = DWORD(-1);
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    // User name and password are not asked for, so credentials in a URL go nowhere.
    if (!WinHttpCrackUrl(wide_url.data(), DWORD(wide_url.size()), 0, &parts))
        return "bad URL " + url + ": " + windows_error_text();
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::u16string object = http_object_name(
        std::u16string_view(reinterpret_cast<const char16_t*>(parts.lpszUrlPath), parts.dwUrlPathLength),
        std::u16string_view(reinterpret_cast<const char16_t*>(parts.lpszExtraInfo), parts.dwExtraInfoLength));
    const std::wstring object_name(object.begin(), object.end());
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    const std::wstring agent = widen_lossy(std::string("Zorvek/") + APP_VERSION);
    // The final 0 leaves out the asynchronous flag, so the calls below block until done. The three
    // handles are destroyed in reverse order, request first and session last.
    InternetHandle session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return "open session: " + windows_error_text();
    // Without the time-outs the request still runs, on WinHTTP's defaults.
    WinHttpSetTimeouts(session.get(), RESOLVE_TIMEOUT_MS, CONNECT_TIMEOUT_MS, SEND_TIMEOUT_MS, RECEIVE_TIMEOUT_MS);
    InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return "connect: " + windows_error_text();
    InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", object_name.c_str(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return "open request: " + windows_error_text();
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return "send: " + windows_error_text();
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return "receive: " + windows_error_text();
    DWORD status = 0, status_size = sizeof status;
    // The number flag makes WinHTTP store a DWORD instead of header text.
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX))
        return "status: " + windows_error_text();
    if (status != 200) return uint32_t(status);

    std::vector<uint8_t> buffer(HTTP_CHUNK_BYTES, 0);
    BodyLimit body(limit);
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), buffer.data(), DWORD(buffer.size()), &read)) return "read: " + windows_error_text();
        // A successful read of zero bytes marks the end of the body.
        if (read == 0) break;
        if (auto error = body.admit(read)) return *error;
        // The span points into the reused buffer, so the callback must finish with the bytes
        // before it returns.
        if (auto error = consume(std::span<const uint8_t>(buffer.data(), read))) return *error;
    }
    return uint32_t(200);
}

}  // namespace zorvek
