#pragma once
// The codes the service client answers with beside the shared ones (utils/error_codes.hpp).

namespace api {

inline constexpr const char* TLS = "tls";          // the handshake or its verification failed
inline constexpr const char* CONNECT = "connect";  // no connection to the service
inline constexpr const char* INVALID_URL = "invalid_url";
inline constexpr const char* TRANSPORT = "transport";  // any other transport failure
inline constexpr const char* CANCELLED = "cancelled";  // the network was closed for the quit
inline constexpr const char* UPLOAD_URL =
    "upload_url";  // an upload address that is not a plain path on the service origin

inline constexpr const char* NO_PRIVATE_DIR = "no_private_dir";  // no home folder to keep the token copy in
inline constexpr const char* INVALID_TOKEN = "invalid_token";    // not of the token form
inline constexpr const char* NOT_VERIFIED = "not_verified";      // the written token copy did not read back
inline constexpr const char* CREDENTIAL_NOT_STORED = "credential_not_stored";  // no verified copy of the token was kept

}  // namespace api
