# Every dependency is a Debian package that tools/setup.sh installs.
find_package(PkgConfig REQUIRED)
if(EMSCRIPTEN)
    # The web build: Emscripten brings OpenAL (on the browser's Web Audio); tools/web/setup_web.sh
    # builds the other libraries from Debian's source packages. A browser has no UDP, so there
    # is no ENet, and the tests and benchmarks are the desktop build's.
    set(DRAGRACE_WEB_DEPS "${PROJECT_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH
        "The libraries tools/web/setup_web.sh built for the web")
    list(APPEND CMAKE_FIND_ROOT_PATH "${DRAGRACE_WEB_DEPS}")
    macro(dragrace_require what package)
        if(NOT ${what})
            message(FATAL_ERROR "Missing ${package} for the web: run tools/web/setup_web.sh")
        endif()
    endmacro()
    # SDL2_image's configuration asks for these two although its stb backend uses neither.
    add_library(JPEG::JPEG INTERFACE IMPORTED)
    add_library(PNG::PNG INTERFACE IMPORTED)
    find_package(SDL2 2.26 QUIET CONFIG)
    dragrace_require(SDL2_FOUND SDL2)
    find_package(SDL2_image QUIET CONFIG)
    dragrace_require(SDL2_image_FOUND SDL2_image)
    find_package(SDL2_ttf 2.20 QUIET CONFIG)
    dragrace_require(SDL2_ttf_FOUND SDL2_ttf)
    foreach(lib SDL2_image SDL2_ttf)
        add_library(${lib}::${lib} INTERFACE IMPORTED)
        target_link_libraries(${lib}::${lib} INTERFACE ${lib}::${lib}-static)
    endforeach()
    find_package(box2d 2.4 QUIET CONFIG)
    dragrace_require(box2d_FOUND Box2D)
    find_package(SQLite3 QUIET MODULE)
    dragrace_require(SQLite3_FOUND SQLite)
    find_package(nlohmann_json 3.11 QUIET CONFIG)
    dragrace_require(nlohmann_json_FOUND nlohmann-json)
    add_library(OpenAL::OpenAL INTERFACE IMPORTED)
    target_link_options(OpenAL::OpenAL INTERFACE -lopenal)
    find_package(Threads REQUIRED)
    # The profile's writer is a thread (a web worker). Emscripten's exceptions cost every call
    # that might unwind a trip through JavaScript and make the program a fifth larger, and
    # the game catches one exception only (the writer's thread that cannot start: its file
    # is compiled with them, top CMakeLists.txt): the rest is compiled without, and a throw
    # anywhere else ends the program as an uncaught one does. Clang 14 warns that later
    # versions will not take libc++ 13's coroutine types (std_compat.h).
    add_compile_options(-pthread -fno-exceptions -Wno-deprecated-experimental-coroutine)
    add_link_options(-pthread -fexceptions)
    set(DRAGRACE_NET_LIBS "")
    set(DRAGRACE_NETWORK OFF)
    set(DRAGRACE_TESTS OFF)
    return()
endif()


macro(dragrace_require what package)
    if(NOT ${what})
        message(FATAL_ERROR "Missing ${package}: run tools/setup.sh (or apt-get install ${package})")
    endif()
endmacro()

find_package(SDL2 2.26 QUIET CONFIG)
dragrace_require(SDL2_FOUND libsdl2-dev)
# Debian's SDL2_image version file is broken: find it without a version, check with pkg-config.
find_package(SDL2_image QUIET CONFIG)
dragrace_require(SDL2_image_FOUND libsdl2-image-dev)
pkg_check_modules(SDL2_IMAGE_VERSION QUIET SDL2_image>=2.6)
dragrace_require(SDL2_IMAGE_VERSION_FOUND "libsdl2-image-dev (2.6 or newer)")
find_package(SDL2_ttf 2.20 QUIET CONFIG)
dragrace_require(SDL2_ttf_FOUND libsdl2-ttf-dev)
find_package(box2d 2.4 QUIET CONFIG)
dragrace_require(box2d_FOUND libbox2d-dev)
find_package(OpenAL QUIET MODULE)
dragrace_require(OPENAL_FOUND libopenal-dev)
find_package(SQLite3 QUIET MODULE)
dragrace_require(SQLite3_FOUND libsqlite3-dev)
find_package(nlohmann_json 3.11 QUIET CONFIG)
dragrace_require(nlohmann_json_FOUND nlohmann-json3-dev)
if(DRAGRACE_NETWORK)
    pkg_check_modules(ENET QUIET IMPORTED_TARGET libenet>=1.3)
    dragrace_require(ENET_FOUND libenet-dev)
    set(DRAGRACE_NET_LIBS PkgConfig::ENET)
else()
    set(DRAGRACE_NET_LIBS "")
endif()
find_package(Threads REQUIRED)

if(DRAGRACE_TESTS AND NOT DRAGRACE_FUZZ)
    find_package(GTest 1.12 QUIET CONFIG)
    dragrace_require(GTest_FOUND "libgtest-dev libgmock-dev")
    find_package(benchmark 1.7 QUIET CONFIG)
    dragrace_require(benchmark_FOUND libbenchmark-dev)
endif()
