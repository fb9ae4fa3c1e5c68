# Every find_package of the project lives here.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Multimedia)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(GIF REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
find_package(Qt6Keychain REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineCore WebEngineWidgets)

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)
add_library(tolvo_httplib INTERFACE)
target_include_directories(tolvo_httplib SYSTEM INTERFACE "${HTTPLIB_INCLUDE_DIR}")
# Debian ships cpp-httplib as a compiled library; the header must see the options it was built with.
target_compile_definitions(tolvo_httplib INTERFACE
    CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)
target_link_libraries(tolvo_httplib INTERFACE "${HTTPLIB_LIBRARY}" Threads::Threads)

if(TOLVO_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(TOLVO_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
