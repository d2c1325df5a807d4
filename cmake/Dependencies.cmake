# Every third-party library of the SDK, as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The keyed SQLite is the only SQLite of the process: every binary holding the SDK
# links it directly, so liblinphone's database layer binds to it as well.
# Its pkg-config version is that of the SQLite it is built on (4.6 sits on 3.46).
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher>=3.46)

# NSS, the crypto library under the distribution's SRTP library: the SIP transport keeps one
# context of it open for the process.
pkg_check_modules(NSS REQUIRED nss)
# Xerces-C, liblinphone's XML parser: the SIP transport keeps it started for the process.
pkg_check_modules(XERCES REQUIRED xerces-c)

# The desktop's Secret Service keeps the secure storage's RSA key.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

find_package(OpenSSL 3 REQUIRED)
find_package(CURL 7.85 REQUIRED) # CURLOPT_PROTOCOLS_STR
# The stand-in organisation server (tools/org-server). Debian builds the library with
# OpenSSL, zlib and brotli support; its pkg-config flags say so to every includer.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(utf8cpp REQUIRED)
find_package(date REQUIRED)

# Debian's linphone.pc lacks -llinphone; its CMake package is complete.
find_package(Linphone REQUIRED)
find_package(BelleSIP REQUIRED)
find_package(bctoolbox REQUIRED)
find_package(Mediastreamer2 REQUIRED)
find_package(ortp REQUIRED)
find_package(belr REQUIRED)

find_library(MBEDTLS_LIBRARY mbedtls REQUIRED)
find_library(MBEDX509_LIBRARY mbedx509 REQUIRED)
find_library(MBEDCRYPTO_LIBRARY mbedcrypto REQUIRED)
add_library(tavimo_mbedtls INTERFACE)
target_link_libraries(tavimo_mbedtls INTERFACE ${MBEDTLS_LIBRARY} ${MBEDX509_LIBRARY} ${MBEDCRYPTO_LIBRARY})

find_library(CMARK_GFM_LIBRARY cmark-gfm REQUIRED)
find_library(CMARK_GFM_EXT_LIBRARY cmark-gfm-extensions REQUIRED)
add_library(tavimo_cmark INTERFACE)
target_link_libraries(tavimo_cmark INTERFACE ${CMARK_GFM_EXT_LIBRARY} ${CMARK_GFM_LIBRARY})

if(TAVIMO_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(TAVIMO_BUILD_BENCH)
    find_package(benchmark REQUIRED)
    # The chat benchmark answers for the chat handler with the tests' mocks.
    find_package(GTest REQUIRED)
endif()
